// Path arguments: one path as text, a list of paths, and the root documents of a build.
#pragma once

#include <string>
#include <vector>

#include "python/ref.hpp"

namespace velmor::python {

// A str or os.PathLike object as the path text, unchanged (neither made absolute nor
// canonical). False with the Python error set: the error of os.fspath, the TypeError of a bytes
// path, the encoding error of the file-system encoding, or ValueError for a path whose encoded
// form is not UTF-8 (a str with the escapes os.fsdecode makes of undecodable bytes).
bool path_from(PyObject* object, std::string& out);

// Every path of an iterable, in order. A single path (str, bytes or os.PathLike) is refused
// with TypeError "{label} takes a list of paths, not a single path".
bool path_list(PyObject* object, const char* label, std::vector<std::string>& out);

// path_list under the label "paths", refusing an empty list.
bool root_files(PyObject* object, std::vector<std::string>& out);

}  // namespace velmor::python
