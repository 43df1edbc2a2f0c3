#include "model/identity_paths.hpp"

#include <utility>
#include <vector>

#include "base/unicode_space.hpp"
#include "base/xml_names.hpp"

namespace velmor::identity {

namespace {

using unicode_space::trim;

constexpr std::string_view kChildAxis = "child::";
constexpr std::string_view kAttributeAxis = "attribute::";

std::string not_a_name(std::string_view test) { return "`" + std::string(test) + "` is not a name"; }

std::string undeclared(std::string_view prefix) {
    return "undeclared prefix `" + std::string(prefix) + "`";
}

bool step_matches(const Step& step, const names::QName& name) {
    if (const auto* test = std::get_if<Step::Name>(&step.value)) {
        return !test->name || *test->name == name;
    }
    return std::get<Step::Namespace>(step.value).namespace_ == name.namespace_;
}

// One alternative, already trimmed and not empty.
std::variant<Path, std::string> parse_alternative(std::string_view text, bool field,
                                                  PathNames& names) {
    Path path;
    if (text.starts_with(".//")) {
        path.descendant = true;
        text.remove_prefix(3);
        if (text.empty()) return std::string("`.//` needs a step after it");
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view piece =
            trim(text.substr(start, last ? std::string_view::npos : slash - start));
        start = slash + 1;

        if (piece == ".") {
            if (last) break;
            continue;
        }
        if (piece.empty()) return std::string("an empty step");
        std::string_view attribute;
        bool is_attribute = false;
        if (piece.starts_with('@')) {
            attribute = piece.substr(1);
            is_attribute = true;
        } else if (piece.starts_with(kAttributeAxis)) {
            attribute = piece.substr(kAttributeAxis.size());
            is_attribute = true;
        }
        if (is_attribute) {
            if (!field) return std::string("a selector may not select an attribute");
            if (!last) return std::string("an attribute can only be the last step");
            auto test = name_test(attribute, names);
            if (auto* error = std::get_if<std::string>(&test)) return std::move(*error);
            const Step& step = std::get<Step>(test);
            // `@prefix:*` admits any attribute, whatever its namespace.
            if (const auto* name = std::get_if<Step::Name>(&step.value)) {
                path.attribute = name->name;
            } else {
                path.attribute = std::optional<names::QName>{};
            }
            break;
        }
        const std::string_view element =
            piece.starts_with(kChildAxis) ? piece.substr(kChildAxis.size()) : piece;
        auto test = name_test(element, names);
        if (auto* error = std::get_if<std::string>(&test)) return std::move(*error);
        path.steps.push_back(std::move(std::get<Step>(test)));
        if (last) break;
    }
    return path;
}

}  // namespace

std::variant<Step, std::string> name_test(std::string_view text, PathNames& names) {
    const std::string_view test = trim(text);
    if (test == "*") return Step{Step::Name{}};
    const std::size_t colon = test.find(':');
    if (colon == std::string_view::npos) {
        if (!values::is_xml_name(test)) return not_a_name(test);
        // No default namespace applies: an unprefixed test names an element in no namespace.
        return Step{Step::Name{names::QName{std::nullopt, names.intern(test)}}};
    }
    const std::string_view prefix = test.substr(0, colon);
    const std::string_view local = test.substr(colon + 1);
    if (local == "*") {
        const std::optional<names::Namespace> bound = names.namespace_(prefix);
        if (!bound) return undeclared(prefix);
        return Step{Step::Namespace{bound}};
    }
    if (!values::is_ncname(local)) return not_a_name(test);
    const std::optional<names::Namespace> bound = names.namespace_(prefix);
    if (!bound) return undeclared(prefix);
    return Step{Step::Name{names::QName{bound, names.intern(local)}}};
}

std::variant<Paths, std::string> parse(std::string_view text, bool field, PathNames& names) {
    Paths paths;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        const bool last = bar == std::string_view::npos;
        const std::string_view part =
            trim(text.substr(start, last ? std::string_view::npos : bar - start));
        if (part.empty()) return std::string("empty path");
        auto path = parse_alternative(part, field, names);
        if (auto* error = std::get_if<std::string>(&path)) return std::move(*error);
        paths.push_back(std::move(std::get<Path>(path)));
        if (last) break;
        start = bar + 1;
    }
    return paths;
}

bool matches(const Path& path, std::span<const names::QName> names) {
    const std::size_t n = path.steps.size();
    if (path.descendant ? names.size() < n : names.size() != n) return false;
    const std::span<const names::QName> tail = names.subspan(names.size() - n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!step_matches(path.steps[i], tail[i])) return false;
    }
    return true;
}

bool selects(const Paths& paths, std::span<const names::QName> names) {
    for (const Path& path : paths) {
        if (matches(path, names)) return true;
    }
    return false;
}

std::optional<std::optional<names::QName>> attribute_for(const Paths& paths,
                                                         std::span<const names::QName> names) {
    for (const Path& path : paths) {
        if (path.attribute && matches(path, names)) return *path.attribute;
    }
    return std::nullopt;
}

}  // namespace velmor::identity
