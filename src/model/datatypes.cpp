/*
 * Answers fixed questions about the built-in datatypes from one constant table indexed by the
 * Builtin enum value, and derives facet applicability from the primitive a type reduces to, found
 * by following base links through that table. FacetSet::restrict folds one derivation step's
 * facets into a copy of the base's set. normalize first checks whether the text already obeys the
 * whitespace rule, using SSE2 when the compiler offers it. If it does, normalize returns the input
 * without copying; otherwise it rewrites the text into a buffer. The Facet factories throw
 * InternalError when a kind does not match the value alternative they build.
 */
#include "model/datatypes.hpp"

#include <array>

#include "base/internal_error.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::datatypes {
namespace {

using B = Builtin;
// Marks a missing base or list item; 0xFF can never be a row index, since the table has only 51
// rows.
constexpr std::uint8_t kNone = 0xFF;

// One row per Builtin. Rows sit at their enum value, so row order must follow the enum's member
// order.
struct BuiltinRow {
    std::string_view name;
    std::string_view debug;
    std::uint8_t base;  // kNone for anyType
    Variety variety;
    std::uint8_t item;  // list item type, kNone otherwise
    WhiteSpace ws;
    bool primitive;
};

// Turns an enum member into the row index stored in the base and item columns.
constexpr std::uint8_t u(B b) { return static_cast<std::uint8_t>(b); }

constexpr WhiteSpace P = WhiteSpace::Preserve;
constexpr WhiteSpace R = WhiteSpace::Replace;
constexpr WhiteSpace C = WhiteSpace::Collapse;
constexpr Variety A = Variety::Atomic;

// Follows the Builtin order member by member, because both row() and builtin_from_name map between
// enum value and row index. Base links form chains, e.g. byte → short → int → long → integer →
// decimal, which is primitive.
constexpr std::array<BuiltinRow, kBuiltinCount> kBuiltins = {{
    {"anyType", "AnyType", kNone, Variety::Complex, kNone, P, false},
    {"anySimpleType", "AnySimpleType", u(B::AnyType), Variety::AnySimple, kNone, P, false},
    {"anyAtomicType", "AnyAtomicType", u(B::AnySimpleType), A, kNone, P, false},
    {"string", "String", u(B::AnyAtomicType), A, kNone, P, true},
    {"boolean", "Boolean", u(B::AnyAtomicType), A, kNone, C, true},
    {"decimal", "Decimal", u(B::AnyAtomicType), A, kNone, C, true},
    {"float", "Float", u(B::AnyAtomicType), A, kNone, C, true},
    {"double", "Double", u(B::AnyAtomicType), A, kNone, C, true},
    {"duration", "Duration", u(B::AnyAtomicType), A, kNone, C, true},
    {"dateTime", "DateTime", u(B::AnyAtomicType), A, kNone, C, true},
    {"time", "Time", u(B::AnyAtomicType), A, kNone, C, true},
    {"date", "Date", u(B::AnyAtomicType), A, kNone, C, true},
    {"gYearMonth", "GYearMonth", u(B::AnyAtomicType), A, kNone, C, true},
    {"gYear", "GYear", u(B::AnyAtomicType), A, kNone, C, true},
    {"gMonthDay", "GMonthDay", u(B::AnyAtomicType), A, kNone, C, true},
    {"gDay", "GDay", u(B::AnyAtomicType), A, kNone, C, true},
    {"gMonth", "GMonth", u(B::AnyAtomicType), A, kNone, C, true},
    {"hexBinary", "HexBinary", u(B::AnyAtomicType), A, kNone, C, true},
    {"base64Binary", "Base64Binary", u(B::AnyAtomicType), A, kNone, C, true},
    {"anyURI", "AnyUri", u(B::AnyAtomicType), A, kNone, C, true},
    {"QName", "QName", u(B::AnyAtomicType), A, kNone, C, true},
    {"NOTATION", "Notation", u(B::AnyAtomicType), A, kNone, C, true},
    {"normalizedString", "NormalizedString", u(B::String), A, kNone, R, false},
    {"token", "Token", u(B::NormalizedString), A, kNone, C, false},
    {"language", "Language", u(B::Token), A, kNone, C, false},
    {"NMTOKEN", "NmToken", u(B::Token), A, kNone, C, false},
    {"NMTOKENS", "NmTokens", u(B::AnySimpleType), Variety::List, u(B::NmToken), C, false},
    {"Name", "Name", u(B::Token), A, kNone, C, false},
    {"NCName", "NcName", u(B::Name), A, kNone, C, false},
    {"ID", "Id", u(B::NcName), A, kNone, C, false},
    {"IDREF", "IdRef", u(B::NcName), A, kNone, C, false},
    {"IDREFS", "IdRefs", u(B::AnySimpleType), Variety::List, u(B::IdRef), C, false},
    {"ENTITY", "Entity", u(B::NcName), A, kNone, C, false},
    {"ENTITIES", "Entities", u(B::AnySimpleType), Variety::List, u(B::Entity), C, false},
    {"integer", "Integer", u(B::Decimal), A, kNone, C, false},
    {"nonPositiveInteger", "NonPositiveInteger", u(B::Integer), A, kNone, C, false},
    {"negativeInteger", "NegativeInteger", u(B::NonPositiveInteger), A, kNone, C, false},
    {"long", "Long", u(B::Integer), A, kNone, C, false},
    {"int", "Int", u(B::Long), A, kNone, C, false},
    {"short", "Short", u(B::Int), A, kNone, C, false},
    {"byte", "Byte", u(B::Short), A, kNone, C, false},
    {"nonNegativeInteger", "NonNegativeInteger", u(B::Integer), A, kNone, C, false},
    {"unsignedLong", "UnsignedLong", u(B::NonNegativeInteger), A, kNone, C, false},
    {"unsignedInt", "UnsignedInt", u(B::UnsignedLong), A, kNone, C, false},
    {"unsignedShort", "UnsignedShort", u(B::UnsignedInt), A, kNone, C, false},
    {"unsignedByte", "UnsignedByte", u(B::UnsignedShort), A, kNone, C, false},
    {"positiveInteger", "PositiveInteger", u(B::NonNegativeInteger), A, kNone, C, false},
    {"yearMonthDuration", "YearMonthDuration", u(B::Duration), A, kNone, C, false},
    {"dayTimeDuration", "DayTimeDuration", u(B::Duration), A, kNone, C, false},
    {"dateTimeStamp", "DateTimeStamp", u(B::DateTime), A, kNone, C, false},
    {"precisionDecimal", "PrecisionDecimal", u(B::AnyAtomicType), A, kNone, C, true},
}};

// Indexes the table directly by the enum value.
const BuiltinRow& row(Builtin b) { return kBuiltins[static_cast<std::size_t>(b)]; }

// Indexed by the FacetKind value, so the texts follow that enum's order.
constexpr std::array<std::string_view, kFacetKindCount> kFacetTexts = {
    "length",       "minLength",    "maxLength",    "pattern",      "enumeration",
    "whiteSpace",   "maxInclusive", "maxExclusive", "minInclusive", "minExclusive",
    "totalDigits",  "fractionDigits", "explicitTimezone", "minScale", "maxScale",
    "assertion",
};

using FK = FacetKind;
// One bit per facet kind; the 16 kinds exactly fill a 16-bit mask.
constexpr std::uint16_t bit(FK k) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(k)); }

// All 16 bits set, given to anyType, anySimpleType and anyAtomicType.
constexpr std::uint16_t kAllFacets = 0xFFFF;
constexpr std::uint16_t kEveryType = bit(FK::Pattern) | bit(FK::WhiteSpace) | bit(FK::Assertion);
// The four range bounds, shared by every ordered family below.
constexpr std::uint16_t kBounds =
    bit(FK::MaxInclusive) | bit(FK::MaxExclusive) | bit(FK::MinInclusive) | bit(FK::MinExclusive);
constexpr std::uint16_t kLengthFamily =
    kEveryType | bit(FK::Length) | bit(FK::MinLength) | bit(FK::MaxLength) | bit(FK::Enumeration);
// Families build on each other. For example, kDecimalFamily is pattern, whiteSpace, assertion,
// enumeration, the four bounds, totalDigits and fractionDigits.
constexpr std::uint16_t kOrdered = kEveryType | bit(FK::Enumeration) | kBounds;
constexpr std::uint16_t kDecimalFamily = kOrdered | bit(FK::TotalDigits) | bit(FK::FractionDigits);
constexpr std::uint16_t kTimeline = kOrdered | bit(FK::ExplicitTimezone);
constexpr std::uint16_t kPrecisionDecimal =
    kOrdered | bit(FK::TotalDigits) | bit(FK::MinScale) | bit(FK::MaxScale);

// The first switch must catch the any* types and the three list types, because primitive() returns
// none for them and the second switch dereferences its result. Example: unsignedByte reduces to
// decimal and gets kDecimalFamily.
std::uint16_t allowed_facets(Builtin b) {
    switch (b) {
        case B::AnyType: case B::AnySimpleType: case B::AnyAtomicType: return kAllFacets;
        case B::NmTokens: case B::IdRefs: case B::Entities: return kLengthFamily;
        default: break;
    }
    switch (*primitive(b)) {
        case B::String: case B::HexBinary: case B::Base64Binary: case B::AnyUri: case B::QName:
        case B::Notation:
            return kLengthFamily;
        case B::Boolean: return kEveryType;
        case B::Decimal: return kDecimalFamily;
        case B::Float: case B::Double: case B::Duration: return kOrdered;
        case B::PrecisionDecimal: return kPrecisionDecimal;
        default: return kTimeline;  // dateTime, time, date and the g* types
    }
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_control_space(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// With SSE2, compares 16 bytes at a time against TAB, LF and CR; a nonzero movemask means some
// byte matched. The scalar loop then covers the remaining bytes (for 40 bytes: two blocks for
// 0–31, then 32–39 one by one).
bool has_control_space(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 16 <= text.size(); i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                   _mm_cmpeq_epi8(v, cr));
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    for (; i < text.size(); ++i) {
        if (is_control_space(text[i])) return true;
    }
    return false;
}

// A text that is already collapsed: no edge whitespace, no TAB/LF/CR, no two adjacent spaces.
bool is_collapsed(std::string_view text) {
    // Empty text counts as collapsed.
    if (text.empty()) return true;
    // Edge whitespace, spaces included, is checked here once; the loops below only look for
    // control characters and adjacent space pairs.
    if (is_xml_space(text.front()) || is_xml_space(text.back())) return false;
    std::size_t i = 0;
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    const __m128i sp = _mm_set1_epi8(' ');
    // Each block also loads the 16 bytes starting one later, to compare every byte with its
    // successor, so a block needs 17 bytes available. For n = 33, blocks start at 0 and 16, and
    // byte 32 is left to the scalar loop.
    for (; i + 17 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
        __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                   _mm_cmpeq_epi8(v, cr));
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(next, sp)));
        if (_mm_movemask_epi8(bad) != 0) return false;
    }
#endif
    // The tail's pair test stops at the last byte, which has no successor.
    for (; i < n; ++i) {
        if (is_control_space(text[i])) return false;
        if (text[i] == ' ' && i + 1 < n && text[i + 1] == ' ') return false;
    }
    return true;
}

// Maps each TAB, LF and CR to one space; the length stays the same.
void replace_into(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out) {
        if (is_control_space(c)) c = ' ';
    }
}

// Trims edge whitespace, then writes one space for each inner run. For "␣␣a␣\t␣b␣", begin = 2 and
// end = 7; the run at 3–5 sets in_space, and 'b' emits a single space before itself, giving "a b".
void collapse_into(std::string_view text, std::string& out) {
    out.clear();
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_xml_space(text[begin])) ++begin;
    while (end > begin && is_xml_space(text[end - 1])) --end;
    // The trimmed length is an upper bound on the output size.
    out.reserve(end - begin);
    bool in_space = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (is_xml_space(c)) {
            in_space = true;
            continue;
        }
        if (in_space) {
            out += ' ';
            in_space = false;
        }
        out += c;
    }
}

}  // namespace

// Accepts exactly the values 0–50.
std::optional<Builtin> builtin_from_index(std::uint8_t value) {
    if (value >= kBuiltinCount) return std::nullopt;
    return static_cast<Builtin>(value);
}

// Linear, case-sensitive search over the 51 XSD names.
std::optional<Builtin> builtin_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kBuiltins.size(); ++i) {
        if (kBuiltins[i].name == name) return static_cast<Builtin>(i);
    }
    return std::nullopt;
}

std::string_view xsd_name(Builtin b) { return row(b).name; }

std::string text(Builtin b) {
    std::string out = "xs:";
    out += row(b).name;
    return out;
}

std::string_view debug_name(Builtin b) { return row(b).debug; }

// None only for anyType, the one row whose base is kNone.
std::optional<Builtin> base(Builtin b) {
    if (row(b).base == kNone) return std::nullopt;
    return static_cast<Builtin>(row(b).base);
}

Variety variety(Builtin b) { return row(b).variety; }

std::optional<Builtin> list_item(Builtin b) {
    if (row(b).item == kNone) return std::nullopt;
    return static_cast<Builtin>(row(b).item);
}

WhiteSpace white_space(Builtin b) { return row(b).ws; }

bool is_primitive(Builtin b) { return row(b).primitive; }

// Climbs base links until a primitive row or kNone. For anyAtomicType the climb runs through
// anySimpleType and anyType to kNone, giving none.
std::optional<Builtin> primitive(Builtin b) {
    if (row(b).variety != Variety::Atomic) return std::nullopt;
    // The base chain of the table is at most a handful of steps and always reaches a primitive
    // or anyAtomicType.
    std::uint8_t cur = static_cast<std::uint8_t>(b);
    while (cur != kNone && !kBuiltins[cur].primitive) cur = kBuiltins[cur].base;
    if (cur == kNone || cur == u(B::AnyAtomicType)) return std::nullopt;
    return static_cast<Builtin>(cur);
}

// Tests this kind's bit in the family mask of `b`.
bool allows_facet(Builtin b, FacetKind kind) { return (allowed_facets(b) & bit(kind)) != 0; }

std::string_view facet_kind_text(FacetKind kind) { return kFacetTexts[static_cast<std::size_t>(kind)]; }

// The array follows the WhiteSpace enum order, since it is indexed by the enum value.
std::string_view white_space_text(WhiteSpace ws) {
    static constexpr std::array<std::string_view, 3> kTexts = {"preserve", "replace", "collapse"};
    return kTexts[static_cast<std::size_t>(ws)];
}

// The array follows the ExplicitTimezone enum order.
std::string_view explicit_timezone_text(ExplicitTimezone tz) {
    static constexpr std::array<std::string_view, 3> kTexts = {"optional", "required", "prohibited"};
    return kTexts[static_cast<std::size_t>(tz)];
}

// Rejecting other kinds keeps kind and value alternative matched. restrict reads values with
// std::get, which throws std::bad_variant_access on a mismatch.
Facet Facet::length(FacetKind kind, std::uint64_t value) {
    if (kind != FK::Length && kind != FK::MinLength && kind != FK::MaxLength)
        throw InternalError("a length facet of another kind");
    return Facet{kind, value};
}

// Bounds are kept as lexical strings, like patterns and enumerations.
Facet Facet::text(FacetKind kind, std::string value) {
    switch (kind) {
        case FK::Pattern: case FK::Enumeration: case FK::MaxInclusive: case FK::MaxExclusive:
        case FK::MinInclusive: case FK::MinExclusive: case FK::Assertion:
            return Facet{kind, std::move(value)};
        default: throw InternalError("a text facet of another kind");
    }
}

Facet Facet::digits(FacetKind kind, std::uint32_t value) {
    if (kind != FK::TotalDigits && kind != FK::FractionDigits)
        throw InternalError("a digits facet of another kind");
    return Facet{kind, value};
}

Facet Facet::scale(FacetKind kind, std::int32_t value) {
    if (kind != FK::MinScale && kind != FK::MaxScale) throw InternalError("a scale facet of another kind");
    return Facet{kind, value};
}

Facet Facet::white_space(WhiteSpace value) { return Facet{FK::WhiteSpace, value}; }

Facet Facet::explicit_timezone(ExplicitTimezone value) { return Facet{FK::ExplicitTimezone, value}; }

// Works on a copy of the base set. Single-valued facets overwrite it, assertions are appended, and
// namespaces carry over unchanged. Setting one bound of an inclusive/exclusive pair clears the
// other, which keeps the at-most-one rule. For example, a base with min_inclusive "0" narrowed by
// minExclusive "5" ends with min_exclusive "5" and no min_inclusive.
FacetSet FacetSet::restrict(std::span<const Facet> step) const {
    FacetSet out = *this;
    std::vector<std::string> step_patterns;
    std::vector<std::string> step_enumeration;
    for (const Facet& f : step) {
        const auto& v = f.value;
        switch (f.kind) {
            case FK::Length: out.length = std::get<std::uint64_t>(v); break;
            case FK::MinLength: out.min_length = std::get<std::uint64_t>(v); break;
            case FK::MaxLength: out.max_length = std::get<std::uint64_t>(v); break;
            case FK::Pattern: step_patterns.push_back(std::get<std::string>(v)); break;
            case FK::Enumeration: step_enumeration.push_back(std::get<std::string>(v)); break;
            case FK::WhiteSpace: out.white_space = std::get<WhiteSpace>(v); break;
            case FK::MaxInclusive:
                out.max_inclusive = std::get<std::string>(v);
                out.max_exclusive.reset();
                break;
            case FK::MaxExclusive:
                out.max_exclusive = std::get<std::string>(v);
                out.max_inclusive.reset();
                break;
            case FK::MinInclusive:
                out.min_inclusive = std::get<std::string>(v);
                out.min_exclusive.reset();
                break;
            case FK::MinExclusive:
                out.min_exclusive = std::get<std::string>(v);
                out.min_inclusive.reset();
                break;
            case FK::TotalDigits: out.total_digits = std::get<std::uint32_t>(v); break;
            case FK::FractionDigits: out.fraction_digits = std::get<std::uint32_t>(v); break;
            case FK::ExplicitTimezone: out.explicit_timezone = std::get<ExplicitTimezone>(v); break;
            case FK::MinScale: out.min_scale = std::get<std::int32_t>(v); break;
            case FK::MaxScale: out.max_scale = std::get<std::int32_t>(v); break;
            case FK::Assertion: out.assertions.push_back(std::get<std::string>(v)); break;
        }
    }
    // A step that declared patterns adds one list; a step without patterns adds no empty list.
    if (!step_patterns.empty()) out.patterns.push_back(std::move(step_patterns));
    // A step's enumeration replaces the inherited one as a whole; it is not merged with it.
    if (!step_enumeration.empty()) out.enumeration = std::move(step_enumeration);
    return out;
}

// Returns `text` itself when it already obeys the rule. Otherwise it returns a view of `scratch`,
// which stays valid only until `scratch` is next changed.
std::string_view normalize(WhiteSpace rule, std::string_view text, std::string& scratch) {
    switch (rule) {
        case WhiteSpace::Preserve: return text;
        case WhiteSpace::Replace:
            if (!has_control_space(text)) return text;
            replace_into(text, scratch);
            return scratch;
        case WhiteSpace::Collapse:
            if (is_collapsed(text)) return text;
            collapse_into(text, scratch);
            return scratch;
    }
    // Reached only for a value outside the three enum members; the text is passed through.
    return text;
}

// Same data pointer and size means nothing changed, so the result borrows `text`, which must then
// outlive it. Otherwise it takes ownership of the scratch string.
NormalizedText normalize(WhiteSpace rule, std::string_view text) {
    std::string scratch;
    std::string_view out = normalize(rule, text, scratch);
    if (out.data() == text.data() && out.size() == text.size()) return NormalizedText(text);
    return NormalizedText(std::move(scratch));
}

}  // namespace velmor::datatypes
