// Lexical parsing by built-in type: the one place where the lexical form of one of the 51
// built-in types becomes a typed `Value`. The value validator calls it for every atomic value
// and list item, the facet checks for every enumeration and bound literal. Including this
// header gives the whole module: values, name tests and namespace lookups.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/datatypes.hpp"
#include "values/value.hpp"
#include "values/value_forms.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::values {

// Normalises `lexical` with the built-in's whitespace rule and reads it. Refusals carry the
// text as handed in (QName splitting refusals: the normalised text).
Result<Value> parse_with(datatypes::Builtin builtin, std::string_view lexical,
                         const ParseContext& context, Refusals refusals = Refusals::Described);
// `parse_with` for an owned text: a text-valued result takes the buffer over when the text
// is already in normal form, so the value costs no allocation.
Result<Value> parse_owned(datatypes::Builtin builtin, std::string&& lexical,
                          const ParseContext& context, Refusals refusals = Refusals::Described);
// The second half of `parse_with`, for a caller that has normalised already: reads
// `normalized`; `lexical` is what refusals report.
Result<Value> parse_normalized(datatypes::Builtin builtin, std::string_view lexical,
                               std::string_view normalized, const ParseContext& context,
                               Refusals refusals = Refusals::Described);
// `parse_normalized` for a text already in the built-in's normal form, reported as it is; a
// text-valued result takes `owned` over when given (it must hold exactly `normalized`).
Result<Value> parse_normal_form(datatypes::Builtin builtin, std::string_view normalized,
                                std::string* owned, const ParseContext& context,
                                Refusals refusals = Refusals::Described);
// The verdict of `parse_normal_form` without the value: the same refusal, or none. Texts and
// names are tested where they lie, never copied.
std::optional<ValueError> check_normal_form(datatypes::Builtin builtin, std::string_view normalized,
                                            const ParseContext& context,
                                            Refusals refusals = Refusals::Described);

}  // namespace velmor::values
