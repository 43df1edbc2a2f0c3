// Pass 8: types on a derivation cycle, each reported once with XSD1203 under its own name.
//
// The search from each type is the classic one with a slow and a fast pointer along the base
// links: it reports the type where the two meet, unless that one was reported already. Run as
// written from every start, a chain of N types costs N * N / 2 steps, so the pass first measures
// the base graph once (how far each type is from the cycle its chain runs into, and each cycle's
// length) and then says where the two pointers would meet, for every start in id order. The
// diagnostics and their order are those of the search itself.
#pragma once

#include "load/loader.hpp"

namespace velmor::compile {

void report_derivation_cycles(load::Draft& draft);

}  // namespace velmor::compile
