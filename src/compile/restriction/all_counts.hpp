// A restriction of an all group judged by what each base member counts. Where every
// name the base takes goes to one member of it alone, the base accepts a sequence when each
// member's count is within its range, and the derived all group's counts vary member by member
// independently: so the most and the fewest children each base member can be given are sums,
// and the answer takes time linear in the members rather than the states of the walk, which
// grow as the product of their counts. The same holds of a derived automaton, through paths.
#pragma once

#include <optional>
#include <vector>

#include "compile/restriction/contents.hpp"
#include "compile/restriction/sides.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

// Nothing when the base's members share names (one taking what another cannot), which the walk
// judges instead.
std::optional<LanguageAnswer> all_counts_included(const model::Schemas& schemas, const content::ContentModel::All& derived,
                                                  const ContentSide& d, const content::ContentModel::All& base,
                                                  const ContentSide& b, TypeDerivation& types);

// A derived automaton without counters or wildcards against an all group whose members share no
// names: the most children a base member may be given is the longest path through the positions
// that give it one (without bound where such a position repeats), the fewest the shortest.
std::optional<LanguageAnswer> automaton_counts_included(const model::Schemas& schemas, const content::Automaton& derived,
                                                        const ContentSide& d, const content::ContentModel::All& base,
                                                        const ContentSide& b, TypeDerivation& types);

}  // namespace velmor::restriction
