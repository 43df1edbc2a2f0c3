#include "load/schema_values.hpp"

#include <array>

#include "base/xml_names.hpp"
#include "base/xml_space.hpp"
#include "load/readers/support.hpp"
#include "values/value_forms.hpp"

namespace velmor::load {

namespace {

using rules::Kind;

enum class Value : std::uint8_t {
    Unchecked, NCName, QName, QNames, Boolean, Namespaces, NotNamespaces, NotQNames, XPathDefault,
};

consteval std::array<Value, rules::kAttributeNames.size()> value_types() {
    std::array<Value, rules::kAttributeNames.size()> types{};
    const auto set = [&](std::string_view name, Value value) {
        types[rules::index_of(name, rules::kAttributeNames)] = value;
    };
    set("name", Value::NCName);
    for (std::string_view name : {"ref", "type", "base", "itemType", "refer", "defaultAttributes"}) {
        set(name, Value::QName);
    }
    set("memberTypes", Value::QNames);
    set("substitutionGroup", Value::QNames);
    set("inheritable", Value::Boolean);
    set("defaultAttributesApply", Value::Boolean);
    set("namespace", Value::Namespaces);
    set("notNamespace", Value::NotNamespaces);
    set("notQName", Value::NotQNames);
    set("xpathDefaultNamespace", Value::XPathDefault);
    return types;
}
constexpr std::array<Value, rules::kAttributeNames.size()> kValueTypes = value_types();

Value value_type(std::uint8_t attribute, Kind kind) {
    const std::string_view name = rules::kAttributeNames[attribute];
    if (name == "namespace" && kind == Kind::Import) return Value::Unchecked;  // a namespace name
    if (name == "fixed" && (rules::bit(kind) & rules::kFacetKinds) != 0) return Value::Boolean;
    return kValueTypes[attribute];
}

bool is_qname(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return values::is_ncname(text);
    return values::is_ncname(text.substr(0, colon)) && values::is_ncname(text.substr(colon + 1));
}

// What is wrong with one item of a list-valued attribute, if anything.
std::optional<std::string> item_problem(Value type, Kind k, std::string_view item) {
    const bool special = item.starts_with("##");
    switch (type) {
        case Value::QNames:
            if (!is_qname(item)) return "which is not a QName";
            return std::nullopt;
        case Value::Namespaces:
            if (!special || item == "##targetNamespace" || item == "##local" || item == "##any" ||
                item == "##other") {
                return std::nullopt;
            }
            return "which is not `##any`, `##other`, `##targetNamespace`, `##local` or a namespace name";
        case Value::NotNamespaces:
            if (!special || item == "##targetNamespace" || item == "##local") return std::nullopt;
            return "which is not `##targetNamespace`, `##local` or a namespace name";
        case Value::NotQNames:
            // An item that is no QName is the wildcard reader's finding.
            if (!special || item == "##defined" || (item == "##definedSibling" && k == Kind::Any)) {
                return std::nullopt;
            }
            return k == Kind::Any ? "which is not `##defined`, `##definedSibling` or a QName"
                                  : "which is not `##defined` or a QName";
        case Value::XPathDefault:
            if (!special || item == "##defaultNamespace" || item == "##targetNamespace" || item == "##local") {
                return std::nullopt;
            }
            return "which is not `##defaultNamespace`, `##targetNamespace`, `##local` or a namespace name";
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> attribute_value_problem(std::uint8_t attribute, Kind element, std::string_view written) {
    const Value type = value_type(attribute, element);
    const std::string_view value = xml_space::trim(written);
    const auto is = [&](std::string_view what) { return "is `" + std::string(written) + "`, " + std::string(what); };
    switch (type) {
        case Value::Unchecked: return std::nullopt;
        case Value::NCName:
            // A declaration without a name is the element reader's finding.
            if (element == Kind::Element && written.empty()) return std::nullopt;
            if (!values::is_ncname(value)) return is("which is not an NCName");
            return std::nullopt;
        case Value::QName:
            if (!is_qname(value)) return is("which is not a QName");
            return std::nullopt;
        case Value::Boolean:
            if (!values::boolean_form(value)) return is("expected `true`, `false`, `1` or `0`");
            return std::nullopt;
        default: break;
    }
    // `##any` and `##other` stand only alone; any other item is judged by itself.
    const bool alone = value == "##any" || value == "##other";
    xml_space::Items items(value);
    while (const std::optional<std::string_view> item = items.next()) {
        if (std::optional<std::string> problem = item_problem(type, element, *item)) {
            return "contains `" + std::string(*item) + "`, " + *problem;
        }
        if (type == Value::Namespaces && !alone && (*item == "##any" || *item == "##other")) {
            return "contains `" + std::string(*item) + "`, which stands only alone";
        }
    }
    return std::nullopt;
}

std::string attribute_value_help(std::uint8_t attribute, Kind element) {
    const std::string name = "`" + std::string(rules::kAttributeNames[attribute]) + "`";
    switch (value_type(attribute, element)) {
        case Value::NCName: return name + " takes an NCName: an XML name without a colon, such as `price`";
        case Value::QName: return name + " takes a QName: a name with an optional declared prefix, such as `xs:string`";
        case Value::QNames: return name + " takes QNames separated by white space, such as `xs:int xs:string`";
        case Value::Boolean: return name + " takes `true` or `false` (or `1` or `0`)";
        case Value::Namespaces:
            return name + " takes `##any`, `##other`, or a list of namespace names, `##targetNamespace` and `##local`";
        case Value::NotNamespaces: return name + " takes a list of namespace names, `##targetNamespace` and `##local`";
        case Value::NotQNames:
            return element == Kind::Any ? name + " takes a list of QNames, `##defined` and `##definedSibling`"
                                        : name + " takes a list of QNames and `##defined`";
        case Value::XPathDefault:
            return name + " takes a namespace name, `##defaultNamespace`, `##targetNamespace` or `##local`";
        case Value::Unchecked: break;
    }
    return name + " takes a value of its type in the schema for schemas";
}

}  // namespace velmor::load
