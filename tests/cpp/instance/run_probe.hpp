// White-box access for the run's tests: the state of one run is private to it, but some tests
// look at what it holds midway, count its work against a bound, or drive it without the reader.
#pragma once

#include "instance/run.hpp"

namespace velmor::instance {

struct RunProbe {
    static const FrameStack& frames(const Run& run) { return run.frames_; }
    static std::vector<names::QName>& path(Run& run) { return run.path_; }
    static NamespaceStack& scopes(Run& run) { return run.scopes_; }
    static std::uint32_t& elements(Run& run) { return run.elements_; }
    static bool stopped(const Run& run) { return run.stopped_; }
    static std::uint64_t namespace_bytes_looked_up(const Run& run) { return run.names_.namespace_bytes_looked_up(); }
    static std::uint64_t derivation_questions(const Run& run) { return run.xsi_.questions(); }
};

}  // namespace velmor::instance
