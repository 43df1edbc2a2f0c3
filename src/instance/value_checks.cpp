#include "instance/value_checks.hpp"

#include <variant>

namespace velmor::instance {
namespace {

// Whether the verdict on a value of `type` depends on its text alone: an atomic type whose
// values hold no prefix to resolve. Lists and unions are not looked into.
bool text_decides(const validate::ValueValidator& validator, model::TypeId type) {
    const validate::Prepared* p = validator.prepared(type);
    return p != nullptr && std::holds_alternative<validate::EffectiveVariety::Atomic>(p->variety->value) &&
           p->parse_as != datatypes::Builtin::QName && p->parse_as != datatypes::Builtin::Notation;
}

}  // namespace

std::optional<validate::ValidationError> ValueChecks::check(model::TypeId type, std::string_view text) {
    if (verdicts_.holds(type.value, text)) return std::nullopt;
    std::optional<validate::ValidationError> refusal = validator_.check_within(type, text, 0, scopes_, scratch_);
    // The normal form of a huge value is not worth keeping for the next one.
    if (scratch_.capacity() > (std::size_t{1} << 20)) std::string().swap(scratch_);
    if (!refusal && VerdictMemo::fits(text) && text_decides(validator_, type)) {
        verdicts_.remember(type.value, text);
    }
    return refusal;
}

}  // namespace velmor::instance
