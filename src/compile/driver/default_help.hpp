// Every diagnostic of a build says what is allowed where it points. Most checks word their own
// help; the few that cannot say more than their code does get the code's own sentence here, so
// no finding reaches a user without one.
#pragma once

#include "base/diagnostics.hpp"

namespace velmor::compile {

// Gives each build diagnostic that has no help the help of its code.
void give_default_help(diagnostics::Diagnostics& diagnostics);

}  // namespace velmor::compile
