/*
 * Gives content::check_all an empty body: each call returns without using its arguments.
 */
#include "compile/content_build.hpp"

namespace velmor::content {

void check_all(const model::Schemas&, Built&, bool, load::Version) {}

}  // namespace velmor::content
