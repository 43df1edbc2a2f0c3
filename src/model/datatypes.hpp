// Fixed knowledge about the built-in datatypes and facets: the table of the 51 built-in types,
// the 16 facet kinds, declared facets, the facet set of a simple type with the rule that
// combines a derivation step with its base, and whitespace normalisation. No state.
// Enum values are persisted: never reorder members.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmor::datatypes {

enum class Builtin : std::uint8_t {
    AnyType, AnySimpleType, AnyAtomicType, String, Boolean, Decimal, Float, Double, Duration,
    DateTime, Time, Date, GYearMonth, GYear, GMonthDay, GDay, GMonth, HexBinary, Base64Binary,
    AnyUri, QName, Notation, NormalizedString, Token, Language, NmToken, NmTokens, Name, NcName,
    Id, IdRef, IdRefs, Entity, Entities, Integer, NonPositiveInteger, NegativeInteger, Long, Int,
    Short, Byte, NonNegativeInteger, UnsignedLong, UnsignedInt, UnsignedShort, UnsignedByte,
    PositiveInteger, YearMonthDuration, DayTimeDuration, DateTimeStamp, PrecisionDecimal,
};
inline constexpr std::size_t kBuiltinCount = 51;

enum class Variety : std::uint8_t { Complex, AnySimple, Atomic, List };

enum class WhiteSpace : std::uint8_t { Preserve, Replace, Collapse };

enum class ExplicitTimezone : std::uint8_t { Optional, Required, Prohibited };

enum class FacetKind : std::uint8_t {
    Length, MinLength, MaxLength, Pattern, Enumeration, WhiteSpace, MaxInclusive, MaxExclusive,
    MinInclusive, MinExclusive, TotalDigits, FractionDigits, ExplicitTimezone, MinScale, MaxScale,
    Assertion,
};
inline constexpr std::size_t kFacetKindCount = 16;

std::optional<Builtin> builtin_from_index(std::uint8_t value);
// The built-in whose XSD local name is `name` ("dateTime", "NMTOKENS", ...).
std::optional<Builtin> builtin_from_name(std::string_view name);
std::string_view xsd_name(Builtin b);
// "xs:" and the XSD name, e.g. "xs:dateTime".
std::string text(Builtin b);
// The enum member's own name, e.g. "DateTime".
std::string_view debug_name(Builtin b);
std::optional<Builtin> base(Builtin b);
Variety variety(Builtin b);
// The item type of the three built-in list types; none for every other member.
std::optional<Builtin> list_item(Builtin b);
WhiteSpace white_space(Builtin b);
bool is_primitive(Builtin b);
// The primitive an atomic built-in reduces to; none for anyType, anySimpleType, anyAtomicType
// and the list types.
std::optional<Builtin> primitive(Builtin b);
// Whether the facet applies to a simple type whose built-in ancestor is `b`.
bool allows_facet(Builtin b, FacetKind kind);

std::string_view facet_kind_text(FacetKind kind);
std::string_view white_space_text(WhiteSpace ws);
std::string_view explicit_timezone_text(ExplicitTimezone tz);

// One facet element of one derivation step, as the reader found it. The value's alternative is
// fixed by the kind; use the factories, which keep the two in step.
struct Facet {
    using Value = std::variant<std::uint64_t, std::uint32_t, std::int32_t, std::string, WhiteSpace,
                               ExplicitTimezone>;
    FacetKind kind;
    Value value;

    static Facet length(FacetKind kind, std::uint64_t value);       // Length, MinLength, MaxLength
    static Facet text(FacetKind kind, std::string value);           // Pattern, Enumeration, bounds, Assertion
    static Facet digits(FacetKind kind, std::uint32_t value);       // TotalDigits, FractionDigits
    static Facet scale(FacetKind kind, std::int32_t value);         // MinScale, MaxScale
    static Facet white_space(WhiteSpace value);
    static Facet explicit_timezone(ExplicitTimezone value);

    friend bool operator==(const Facet&, const Facet&) = default;
};

struct NamespaceBinding {
    std::optional<std::string> prefix;  // absent: the default namespace
    std::string uri;
    friend bool operator==(const NamespaceBinding&, const NamespaceBinding&) = default;
};

// The facets of one simple type, values in their lexical forms. Field order is persisted.
// At most one of each pair of inclusive/exclusive bounds is present.
struct FacetSet {
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> min_length;
    std::optional<std::uint64_t> max_length;
    std::vector<std::vector<std::string>> patterns;  // one list per step, base-most first
    std::optional<std::vector<std::string>> enumeration;
    std::vector<NamespaceBinding> namespaces;  // bindings in scope of `enumeration`
    std::optional<WhiteSpace> white_space;
    std::optional<std::string> max_inclusive;
    std::optional<std::string> max_exclusive;
    std::optional<std::string> min_inclusive;
    std::optional<std::string> min_exclusive;
    std::optional<std::uint32_t> total_digits;
    std::optional<std::uint32_t> fraction_digits;
    std::optional<ExplicitTimezone> explicit_timezone;
    std::optional<std::int32_t> min_scale;
    std::optional<std::int32_t> max_scale;
    std::vector<std::string> assertions;  // every step's, base-most first

    // This set narrowed by one derivation step's facets, in document order.
    FacetSet restrict(std::span<const Facet> step) const;

    friend bool operator==(const FacetSet&, const FacetSet&) = default;
};

// Text under a whitespace rule, borrowing the input when nothing changes.
class NormalizedText {
public:
    explicit NormalizedText(std::string_view borrowed) : borrowed_(borrowed) {}
    explicit NormalizedText(std::string owned) : owned_(std::move(owned)), is_owned_(true) {}
    std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
    bool is_owned() const { return is_owned_; }

private:
    std::string_view borrowed_;
    std::string owned_;
    bool is_owned_ = false;
};

// Only TAB, LF, CR and space count as whitespace.
NormalizedText normalize(WhiteSpace rule, std::string_view text);
// The same into a reusable buffer: returns `text` itself when nothing changes, else a view of
// `scratch`. For hot paths that validate many values.
std::string_view normalize(WhiteSpace rule, std::string_view text, std::string& scratch);

}  // namespace velmor::datatypes
