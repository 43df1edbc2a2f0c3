// The byte form of a compiled schema set and of each record in it: positional, no field names,
// no type tags, no lengths of records. Integers are LEB128 (signed ones zigzag-mapped first),
// optional values and booleans one byte each, texts and lists a count then their items,
// enumerations their variant index then the variant's fields. Maps and sets are written in
// their insertion order. A whole set starts with its table of document texts, each written
// once in the order the set's records first name it, and inside the set a span or a document
// record names its document by its index in that table, so a document's text costs its length
// once, however many places in it the set records. The table starts with the folder the set's
// documents share (the longest common prefix of their URIs ending at a '/'), and a text inside
// it is written without it, so the folder's path costs its length once per set. A record
// written alone spells its document out. `Schemas::serialize` / `Schemas::deserialize` (model.hpp) are the whole-set entry
// points; these serve single records, for tests and tools.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.hpp"

namespace velmor::model::byte_form {

// The failure texts of the reader.
inline constexpr std::string_view kEndOfInput = "Hit the end of buffer, expected more data";
inline constexpr std::string_view kOverlongInteger =
    "Found a variable-length integer that did not terminate";
inline constexpr std::string_view kBadBool = "Found a bool that wasn't 0 or 1";
inline constexpr std::string_view kBadText = "Tried to parse invalid utf-8";
inline constexpr std::string_view kBadMarker = "Found an Option discriminant that wasn't 0 or 1";
inline constexpr std::string_view kBadVariant = "Deserialization failed";
// The one consistency failure found while reading, before the check runs.
inline constexpr std::string_view kContentPerType = "the content list: not one entry per type";

// Appends the encoding of `value`. Instantiated for the model's records, their enumerations
// and the plain integer types (std::int32_t is the zigzag form).
template <class T>
void write(std::string& out, const T& value);

// Reads one `T` from the front of `bytes` into `value`, reporting how many bytes it took.
// Checks the encoding only; `Schemas::deserialize` adds the consistency check.
template <class T>
std::optional<ReadError> read(std::string_view bytes, T& value, std::size_t* consumed = nullptr);

}  // namespace velmor::model::byte_form
