// Building a schema set from Python: the four SchemaSet constructors and the four load
// functions. They share one set of keyword-only options, checked in a fixed order and turned
// into a SchemaSetBuilder that holds the sources in call order; the build runs with the
// interpreter lock released.
#pragma once

#include "python/ref.hpp"

namespace velmor::python {

// from_file, from_files, from_string and from_bytes: class methods of SchemaSet.
extern PyMethodDef kSchemaSetConstructors[4];
// load, load_string, load_files and load_bytes, in the order the module adds them.
extern PyMethodDef kLoadFunctions[4];

}  // namespace velmor::python
