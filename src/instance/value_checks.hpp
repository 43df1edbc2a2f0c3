// The verdicts on values checked without being kept: the value validator's check, with the
// short values of text-decided types found valid remembered, since a document repeats the same
// codes and flags on countless elements.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instance/verdict_memo.hpp"
#include "model/model.hpp"
#include "validate/validate.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::instance {

class ValueChecks {
public:
    // Values resolve prefixes by `scopes`, which the caller keeps up to date.
    ValueChecks(const validate::ValueValidator& validator, const values::Namespaces& scopes)
        : validator_(validator), scopes_(scopes) {}

    // The verdict on `text` as a value of `type`, without the value: the refusal or none.
    std::optional<validate::ValidationError> check(model::TypeId type, std::string_view text);

private:
    const validate::ValueValidator& validator_;
    const values::Namespaces& scopes_;
    VerdictMemo verdicts_;  // short values `check` found valid
    // A value's normal form when it differs from the text.
    std::string scratch_;
};

}  // namespace velmor::instance
