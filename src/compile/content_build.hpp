// The content models of all types, with the Unique Particle Attribution check over them.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::content {

struct Built {
    std::vector<std::optional<Content>> content;  // one entry per type, in id order
    std::vector<diagnostics::Diagnostic> diagnostics;
};

// Over the assembled set, whose content table is still empty and whose substitution groups are
// closed. Every complex type gets a Content, a simple type none.
Built build_all(const model::Schemas& schemas, bool lax, load::Version version);

}  // namespace velmor::content
