// The seams of element assessment: what an element's start and end do to the run. For now they
// keep the run's bookkeeping (frames, namespace scopes, the name path) in step with the
// document; deciding declarations and types, the attribute pass, content checks, identity
// constraints and the events a sink sees are added here.
#include "instance/run.hpp"

namespace velmor::instance {

void Run::start(std::optional<names::QName> resolved, std::optional<std::string_view> namespace_,
                std::string_view local, std::span<const RawAttr> attributes, std::uint32_t line) {
    scopes.open();
    declared_namespaces(attributes, declarations_);
    for (const Declaration& d : declarations_) scopes.declare(d.prefix, d.uri);

    // Read the parent before pushing: the push may move the frames.
    const names::QName parent_qname = frames.empty() ? names::QName{} : frames.back().qname;
    const bool parent_skip = !frames.empty() && frames.back().skip;
    Frame& frame = frames.push();
    assign_psvi_name(frame.name, resolved, namespace_, local);
    frame.qname = resolved ? *resolved : parent_qname;
    frame.ordinal = ++elements;
    frame.type = any_type_;
    frame.line = line;
    frame.skip = parent_skip;
    frame.emit = !parent_skip;
    path.push_back(resolved ? *resolved : names::QName{});
}

void Run::end(std::uint32_t line) {
    if (frames.empty()) return;
    frames.pop();
    path.pop_back();
    scopes.close();
}


}  // namespace velmor::instance
