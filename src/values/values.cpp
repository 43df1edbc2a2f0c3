/*
 * Turns the lexical text of a built-in simple type into a typed `Value`, or into a refusal. Every
 * public entry funnels into `parse_impl`. `parse_with` and `parse_owned` normalise whitespace
 * first and offer a buffer that a text-valued result may take over. `parse_normalized` and
 * `parse_normal_form` skip normalisation, and `check_normal_form` gives a verdict on texts and
 * names without building a value. `parse_impl` sends list types to `read_list`, which calls
 * `parse_with` again for each item. It then applies the XSD 1.0-only refusals and dispatches by
 * built-in to the atomic parsers, the integer reader, the binary decoders, QName resolution or the
 * name tests.
 */
#include "values/values.hpp"

namespace velmor::values {
namespace {

using B = datatypes::Builtin;

// Reads `text` with `T`'s own lexical parser. In Silent mode the refusal is built with no message;
// otherwise it carries the parser's message, with `lexical` as the reported text.
template <class T>
Result<Value> read_atomic(B builtin, std::string_view lexical, std::string_view text,
                          Refusals refusals) {
    atomic::Parsed<T> parsed = T::parse_lexical(text);
    if (!parsed.ok()) {
        if (refusals == Refusals::Silent) return refuse(refusals, builtin, lexical, {});
        return err(builtin, lexical, parsed.refusal().message());
    }
    return Value(parsed.value());
}

Result<Value> read_date_time_stamp(std::string_view lexical, std::string_view text,
                                   Refusals refusals) {
    // Reads the text as an ordinary dateTime first. A text that the dateTime parser already
    // refused returns that refusal unchanged, and only a value that parsed is then tested for its
    // timezone.
    Result<Value> read = read_atomic<atomic::DateTime>(B::DateTimeStamp, lexical, text, refusals);
    // The `get_if` cannot be null here, since `read_atomic<atomic::DateTime>` only ever wraps a
    // DateTime.
    if (read.ok() && !read.value().get_if<atomic::DateTime>()->timezone) {
        return refuse(refusals, B::DateTimeStamp, lexical,
                      "a timezone is required by xs:dateTimeStamp");
    }
    return read;
}

// Splitting refusals carry the normalised text and name xs:QName; an unbound prefix is
// reported like every other refusal, with the text as handed in and the type being read.
Result<Value> read_qname(B builtin, std::string_view lexical, std::string_view text,
                         const ParseContext& context, Refusals refusals) {
    Result<QNameParts> parts = split_qname(text);
    if (!parts.ok()) return std::move(parts).error();
    const QNameParts& p = parts.value();
    // An unprefixed name goes through the same lookup. If it finds nothing, the name is kept with
    // no namespace; only a prefix that resolves to nothing is refused.
    std::optional<std::string_view> uri = context.namespaces.resolve(p.prefix);
    if (!uri && p.prefix) {
        if (refusals == Refusals::Silent) return refuse(refusals, builtin, lexical, {});
        std::string message = "prefix `";
        message += *p.prefix;
        message += "` is not bound to a namespace here";
        return err(builtin, lexical, message);
    }
    Value::QName name;
    if (uri) name.namespace_.emplace(*uri);
    name.local.assign(p.local);
    return Value(std::move(name));
}

Result<Value> read_list(B builtin, std::string_view text, const ParseContext& context,
                        Refusals refusals) {
    // Dereferenced without a check: `parse_impl` sends only list-variety built-ins here, and their
    // item type is taken as present.
    B item_type = *datatypes::list_item(builtin);
    Value::List list;
    // Counting first costs a scan of the text and saves the vector's regrowths.
    std::size_t count = 0;
    for (ListItems counter(text); counter.next();) ++count;
    list.items.reserve(count);
    // A fresh `ListItems` is needed because the counter above has run to the end of the text.
    ListItems items(text);
    while (std::optional<std::string_view> item = items.next()) {
        // Each item goes through `parse_with`, so it is normalised by the item type's own
        // whitespace rule and refused with its own text. The first refused item ends the read, and
        // its refusal becomes the list's.
        Result<Value> value = parse_with(item_type, *item, context, refusals);
        if (!value.ok()) return std::move(value).error();
        list.items.push_back(std::move(value).value());
    }
    return Value(std::move(list));
}

// The two lexical rules that XSD 1.0 has and 1.1 has not; the message when one applies.
const char* xsd10_refusal(B builtin, std::string_view text) {
    switch (builtin) {
        case B::Float:
        case B::Double:
            // Only the exact text `+INF` is caught here; any other text falls through to the
            // type's parser.
            if (text == "+INF") return "`+INF` is XSD 1.1; XSD 1.0 spells it `INF`";
            return nullptr;
        case B::DateTime:
        case B::Date:
        case B::GYearMonth:
        case B::GYear:
        case B::DateTimeStamp: {
            // Skips one leading minus sign, counts the leading zeros and refuses only when four or
            // more are not followed by another digit. For example, `0000-01-01` counts 4 zeros
            // followed by `-` and is refused, and so is `-0000`. `00001` counts 4 zeros followed
            // by `1` and passes, while `0001` counts only 3 and passes.
            std::string_view year = text;
            if (!year.empty() && year[0] == '-') year.remove_prefix(1);
            std::size_t zeros = 0;
            while (zeros < year.size() && year[zeros] == '0') ++zeros;
            bool digit_follows = zeros < year.size() && year[zeros] >= '0' && year[zeros] <= '9';
            if (zeros >= 4 && !digit_follows) {
                return "the year 0000 is prohibited in XSD 1.0; 1 BCE is `-0001`";
            }
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// A String value of `text`, taking `owned` over instead of copying when it holds that text.
Value string_value(std::string_view text, std::string* owned) {
    // The caller guarantees that `*owned` holds the same text as `text`, so the buffer is moved in
    // and no copy is made.
    if (owned != nullptr) return Value(Value::String{std::move(*owned)});
    return Value(Value::String{std::string(text)});
}

// The test of a name-valued built-in and the message of its refusal.
struct NameRule {
    bool (*test)(std::string_view);
    const char* message;
};

// Returns no rule for every built-in that is not name-valued. `check_normal_form` relies on that
// to fall through to a full parse.
std::optional<NameRule> name_rule(B builtin) {
    switch (builtin) {
        case B::Language: return NameRule{is_language, "expected a language tag such as `en-GB`"};
        case B::NmToken: return NameRule{is_nmtoken, "expected one or more XML name characters"};
        case B::Name: return NameRule{is_xml_name, "expected an XML Name"};
        case B::NcName:
        case B::Id:
        case B::IdRef:
        case B::Entity:
            // These four share the NCName test and its message.
            return NameRule{is_ncname, "expected an XML NCName (a Name with no colon)"};
        default:
            return std::nullopt;
    }
}

// Whether a built-in's values are its normal-form text as it is, refused by no lexical rule.
bool is_any_text(B builtin) {
    // Besides the text types that `parse_impl` returns as they are, this includes AnyUri, which
    // `parse_impl` also accepts without any lexical test.
    switch (builtin) {
        case B::AnyType:
        case B::AnySimpleType:
        case B::AnyAtomicType:
        case B::String:
        case B::NormalizedString:
        case B::Token:
        case B::AnyUri:
            return true;
        default:
            return false;
    }
}

Result<Value> checked_name(B builtin, std::string_view lexical, std::string_view text,
                           std::string* owned, NameRule rule, Refusals refusals) {
    if (!rule.test(text)) return refuse(refusals, builtin, lexical, rule.message);
    return string_value(text, owned);
}

// `owned`, when given, holds exactly `text` and may be moved into a text-valued result.
Result<Value> parse_impl(B builtin, std::string_view lexical, std::string_view text,
                         const ParseContext& context, std::string* owned, Refusals refusals) {
    // Lists are handled before the XSD 1.0 check. Each item meets that check through `read_list` →
    // `parse_with` under the item's own built-in, not the list's.
    if (datatypes::variety(builtin) == datatypes::Variety::List) {
        return read_list(builtin, text, context, refusals);
    }
    // This runs before the dispatch, so a 1.0 refusal wins even when the type's parser would
    // accept the text, as it does for `+INF`.
    if (context.version == load::Version::Xsd10) {
        if (const char* message = xsd10_refusal(builtin, text)) {
            return refuse(refusals, builtin, lexical, message);
        }
    }
    switch (builtin) {
        case B::AnyType:
        case B::AnySimpleType:
        case B::AnyAtomicType:
        case B::String:
        case B::NormalizedString:
        case B::Token:
            // Text types take their normalised text as it is and are never refused here.
            return string_value(text, owned);
        case B::Boolean:
            if (const std::optional<bool> truth = boolean_form(text)) {
                return Value(Value::Boolean{*truth});
            }
            return refuse(refusals, builtin, lexical, "expected `true`, `false`, `1` or `0`");
        case B::Decimal: return read_atomic<atomic::Decimal>(builtin, lexical, text, refusals);
        case B::PrecisionDecimal:
            return read_atomic<atomic::PrecisionDecimal>(builtin, lexical, text, refusals);
        case B::Float: return read_atomic<atomic::Float>(builtin, lexical, text, refusals);
        case B::Double: return read_atomic<atomic::Double>(builtin, lexical, text, refusals);
        case B::Integer:
        case B::NonPositiveInteger:
        case B::NegativeInteger:
        case B::Long:
        case B::Int:
        case B::Short:
        case B::Byte:
        case B::NonNegativeInteger:
        case B::UnsignedLong:
        case B::UnsignedInt:
        case B::UnsignedShort:
        case B::UnsignedByte:
        case B::PositiveInteger: {
            // Every integer-derived built-in shares `read_integer`, which is given the built-in
            // itself. Its refusal is passed on unchanged.
            Result<__int128> n = read_integer(builtin, lexical, text, refusals);
            if (!n.ok()) return std::move(n).error();
            return Value(Value::Integer{n.value()});
        }
        case B::Duration: return read_atomic<atomic::Duration>(builtin, lexical, text, refusals);
        case B::YearMonthDuration:
            return read_atomic<atomic::YearMonthDuration>(builtin, lexical, text, refusals);
        case B::DayTimeDuration:
            return read_atomic<atomic::DayTimeDuration>(builtin, lexical, text, refusals);
        case B::DateTime: return read_atomic<atomic::DateTime>(builtin, lexical, text, refusals);
        case B::Time: return read_atomic<atomic::Time>(builtin, lexical, text, refusals);
        case B::Date: return read_atomic<atomic::Date>(builtin, lexical, text, refusals);
        case B::GYearMonth:
            return read_atomic<atomic::GYearMonth>(builtin, lexical, text, refusals);
        case B::GYear: return read_atomic<atomic::GYear>(builtin, lexical, text, refusals);
        case B::GMonthDay: return read_atomic<atomic::GMonthDay>(builtin, lexical, text, refusals);
        case B::GDay: return read_atomic<atomic::GDay>(builtin, lexical, text, refusals);
        case B::GMonth: return read_atomic<atomic::GMonth>(builtin, lexical, text, refusals);
        case B::DateTimeStamp: return read_date_time_stamp(lexical, text, refusals);
        case B::HexBinary:
            if (auto bytes = hex_decode(text)) return Value(Value::HexBinary{std::move(*bytes)});
            return refuse(refusals, builtin, lexical,
                          "expected an even number of hexadecimal digits");
        case B::Base64Binary:
            if (auto bytes = base64_decode(text)) {
                return Value(Value::Base64Binary{std::move(*bytes)});
            }
            return refuse(refusals, builtin, lexical, "expected base64-encoded data");
        case B::AnyUri:
            // This mirrors `string_value` for AnyUri, taking the owned buffer over when one is
            // offered.
            if (owned != nullptr) return Value(Value::AnyUri{std::move(*owned)});
            return Value(Value::AnyUri{std::string(text)});
        case B::QName:
        case B::Notation:
            return read_qname(builtin, lexical, text, context, refusals);
        case B::Language:
        case B::NmToken:
        case B::Name:
        case B::NcName:
        case B::Id:
        case B::IdRef:
        case B::Entity:
            // The dereference holds because `name_rule` returns a rule for each of these seven
            // cases.
            return checked_name(builtin, lexical, text, owned, *name_rule(builtin), refusals);
        case B::NmTokens:
        case B::IdRefs:
        case B::Entities:
            break;  // lists are read above
    }
    // Reached when one of the three list types breaks out above, which the variety check keeps
    // from happening, or for a built-in that the switch names no case for.
    throw InternalError("values::parse_normalized: unhandled built-in type");
}

}  // namespace

Result<Value> parse_normalized(B builtin, std::string_view lexical, std::string_view normalized,
                               const ParseContext& context, Refusals refusals) {
    return parse_impl(builtin, lexical, normalized, context, nullptr, refusals);
}

Result<Value> parse_with(B builtin, std::string_view lexical, const ParseContext& context,
                         Refusals refusals) {
    // A normalised copy, when one is made, becomes the text of a text-valued result.
    std::string scratch;
    std::string_view text = datatypes::normalize(datatypes::white_space(builtin), lexical, scratch);
    // The view still points at `lexical`'s storage when normalisation made no copy. There is then
    // no scratch buffer to hand over, and a text-valued result copies the view instead.
    bool copied = text.data() != lexical.data();
    return parse_impl(builtin, lexical, text, context, copied ? &scratch : nullptr, refusals);
}

Result<Value> parse_owned(B builtin, std::string&& lexical, const ParseContext& context,
                          Refusals refusals) {
    std::string scratch;
    std::string_view text = datatypes::normalize(datatypes::white_space(builtin), lexical, scratch);
    bool copied = text.data() != lexical.data();
    // When normalisation copied, the scratch buffer is offered. Otherwise `lexical` itself is
    // offered, since the caller gave it up by rvalue.
    return parse_impl(builtin, lexical, text, context, copied ? &scratch : &lexical, refusals);
}

Result<Value> parse_normal_form(B builtin, std::string_view normalized, std::string* owned,
                                const ParseContext& context, Refusals refusals) {
    // `normalized` is passed as both texts, so refusals report the normal-form text as it is.
    return parse_impl(builtin, normalized, normalized, context, owned, refusals);
}

std::optional<ValueError> check_normal_form(B builtin, std::string_view normalized,
                                            const ParseContext& context, Refusals refusals) {
    // Neither family is a list, and XSD 1.0's own refusals concern none of them.
    if (is_any_text(builtin)) return std::nullopt;
    if (const std::optional<NameRule> rule = name_rule(builtin)) {
        // A name is tested in place, never copied into a `Value`.
        if (rule->test(normalized)) return std::nullopt;
        return refuse(refusals, builtin, normalized, rule->message);
    }
    // Every other type takes the full parse, and its value is dropped once it is known to be good.
    Result<Value> parsed = parse_impl(builtin, normalized, normalized, context, nullptr, refusals);
    if (parsed.ok()) return std::nullopt;
    return std::move(parsed).error();
}

}  // namespace velmor::values
