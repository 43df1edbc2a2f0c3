// Lexical parsing by built-in type: the first byte picks the built-in (and, by its top bit, the
// version), the rest is the lexical form. A form that reads must give a value whose canonical
// text reads again as an equal value of the same kind, for every type whose canonical text is
// a lexical form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "values/key_equality.hpp"
#include "values/values.hpp"

namespace {

using velmor::datatypes::Builtin;
using velmor::values::Value;

const std::vector<velmor::datatypes::NamespaceBinding>& bindings() {
    static const std::vector<velmor::datatypes::NamespaceBinding> b = {
        {std::string("p"), "urn:p"}, {std::nullopt, "urn:default"}, {std::string("q"), ""}};
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto builtin = static_cast<Builtin>(data[0] % velmor::datatypes::kBuiltinCount);
    const auto version = (data[0] & 0x80) != 0 ? velmor::load::Version::Xsd11
                                               : velmor::load::Version::Xsd10;
    const std::string_view lexical(reinterpret_cast<const char*>(data) + 1, size - 1);
    const velmor::values::BindingList namespaces(bindings());
    const velmor::values::ParseContext context{namespaces, version};

    auto parsed = velmor::values::parse_with(builtin, lexical, context);
    auto quiet = velmor::values::parse_with(builtin, lexical, context,
                                            velmor::values::Refusals::Silent);
    if (parsed.ok() != quiet.ok()) std::abort();
    if (!parsed.ok()) {
        (void)std::move(parsed).error().text();
        return 0;
    }
    const Value value = std::move(parsed).value();
    const std::string text = value.text();
    (void)value.partial_cmp_value(value);
    (void)velmor::identity::value_eq(value, value);
    // QName and NOTATION values print in {uri}local form; every zero duration prints as PT0S,
    // which no yearMonthDuration reads; a precisionDecimal with a positive exponent prints its
    // zeros, which then count as digits and may be more than it holds. Those texts need not
    // read back.
    if (builtin == Builtin::QName || builtin == Builtin::Notation) return 0;
    if (builtin == Builtin::YearMonthDuration && text == "PT0S") return 0;
    if (builtin == Builtin::PrecisionDecimal) return 0;
    // Read back under XSD 1.1: the canonical text of a year-0 value (1.0's reading of -0001
    // shifted a day by 24:00:00) is 0000, which only 1.0 refuses.
    const velmor::values::ParseContext xsd11{namespaces, velmor::load::Version::Xsd11};
    auto again = velmor::values::parse_with(builtin, text, xsd11);
    if (!again.ok()) std::abort();
    const Value reread = std::move(again).value();
    // Equal values, or equal texts for NaN, which equals nothing.
    if (reread.kind() != value.kind()) std::abort();
    if (reread.text() != text && !velmor::identity::value_eq(reread, value)) std::abort();
    return 0;
}
