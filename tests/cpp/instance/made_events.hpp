// Typed events made by hand, as a run would hand them to a sink: every element of type 7, named
// in no namespace, on line 1.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "instance/events.hpp"

namespace velmor::testing {

inline names::PsviName named(const std::string& local) {
    return names::PsviName{names::PsviName::Foreign{std::nullopt, local}};
}

inline instance::PsviEvent start(const std::string& local, std::vector<instance::AttributePsvi> attributes = {},
                                 bool nil = false) {
    return instance::PsviEvent{instance::PsviEvent::Start{named(local), std::nullopt, model::TypeId(7), false, nil,
                                                          std::move(attributes), 1}};
}

inline instance::PsviEvent text(const std::string& lexical, std::optional<values::Value> value = std::nullopt,
                                bool from_schema = false) {
    return instance::PsviEvent{instance::PsviEvent::Text{model::TypeId(7), lexical, std::move(value), from_schema, 1}};
}

inline instance::PsviEvent end(const std::string& local) {
    return instance::PsviEvent{instance::PsviEvent::End{named(local), std::nullopt, 1}};
}

}  // namespace velmor::testing
