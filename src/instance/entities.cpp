#include "instance/entities.hpp"

#include "base/xml_space.hpp"

namespace velmor::instance {

std::optional<char> predefined_entity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return std::nullopt;
}

std::string unexpanded_entity_message(std::string_view name) {
    return "cannot expand the entity reference `&" + std::string(name) +
           ";`; only the five XML predefines and character references are resolved";
}

std::vector<std::string_view> unparsed_entities(std::string_view doctype) {
    constexpr std::string_view kOpen = "<!ENTITY";
    std::vector<std::string_view> names;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = doctype.find(kOpen, from);
        if (open == std::string_view::npos) break;
        const std::size_t body = open + kOpen.size();
        const std::size_t close = doctype.find('>', body);
        if (close == std::string_view::npos) break;
        xml_space::Items tokens(doctype.substr(body, close - body));
        const std::optional<std::string_view> first = tokens.next();
        if (first && *first != "%") {
            while (const std::optional<std::string_view> token = tokens.next()) {
                if (*token == "NDATA") {
                    names.push_back(*first);
                    break;
                }
            }
        }
        from = close + 1;
    }
    return names;
}

}  // namespace velmor::instance
