// A broken internal invariant. Problems in schemas and documents are Diagnostic values; this is
// thrown only for programming errors, and the binding layer turns it into a Python exception.
#pragma once

#include <stdexcept>
#include <string>

namespace velmor {

class InternalError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace velmor
