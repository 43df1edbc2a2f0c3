// The small lexical forms of the module `values`: XML name tests over full Unicode, language
// tags, QName splitting, hexadecimal and lenient Base64 decoding, and the splitting of list
// texts into items. Also the refusal record `ValueError` and the `Result` that carries a value
// or one. Pure functions on UTF-8 text; the loader, the path reader and the lexical parser of
// values.hpp all call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/datatypes.hpp"
#include "base/internal_error.hpp"
#include "base/xml_space.hpp"
#include "base/xml_names.hpp"

namespace velmor::values {

using Bytes = std::vector<std::uint8_t>;

// The refusal of one lexical form. Not a diagnostic: whoever asked picks code and severity.
struct ValueError {
    std::string lexical;  // as handed in, before whitespace normalisation
    std::string message;
    datatypes::Builtin builtin;

    // "`{lexical}` is not a valid xs:{name}: {message}"
    std::string text() const;
    friend bool operator==(const ValueError&, const ValueError&) = default;
};

ValueError err(datatypes::Builtin builtin, std::string_view lexical, std::string_view message);

// Whether a refusal is put into words. A caller that throws refusals away (a union trying its
// members) asks for `Silent` ones: they name the built-in alone, with an empty lexical form and
// message, and cost no allocation.
enum class Refusals : std::uint8_t { Described, Silent };
// `err` under a refusal policy.
ValueError refuse(Refusals refusals, datatypes::Builtin builtin, std::string_view lexical,
                  std::string_view message);

// A value or the ValueError that refused it. Reading the side that is not there is a broken
// invariant.
template <class T>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(ValueError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return (expect(0), std::get<0>(v_)); }
    const T& value() const& { return (expect(0), std::get<0>(v_)); }
    T&& value() && { return (expect(0), std::get<0>(std::move(v_))); }
    ValueError& error() & { return (expect(1), std::get<1>(v_)); }
    const ValueError& error() const& { return (expect(1), std::get<1>(v_)); }
    ValueError&& error() && { return (expect(1), std::get<1>(std::move(v_))); }

private:
    void expect(std::size_t side) const {
        if (v_.index() != side) throw InternalError("values::Result: reading the absent side");
    }
    std::variant<T, ValueError> v_;
};

// xs:boolean from text taken as it is: "true" or "1", "false" or "0"; none for anything
// else. Callers trim or collapse white space first where their text may carry it.
std::optional<bool> boolean_form(std::string_view text);

// Subtags split at "-": the first 1-8 ASCII letters, the others 1-8 ASCII letters or digits.
bool is_language(std::string_view text);

struct QNameParts {
    std::optional<std::string_view> prefix;
    std::string_view local;
};
// Both parts borrow from `text`. Refusals name xs:QName and carry `text` as the lexical form.
Result<QNameParts> split_qname(std::string_view text);

// The value range of an integer built-in type (integer and its twelve derived types).
struct IntegerRange {
    __int128 smallest, largest;
};
std::optional<IntegerRange> integer_range(datatypes::Builtin builtin);
// Reads an integer of `builtin` from its normalised text; refusals carry `lexical`.
Result<__int128> read_integer(datatypes::Builtin builtin, std::string_view lexical,
                              std::string_view normalized,
                              Refusals refusals = Refusals::Described);
// Decimal digits with "-" before a negative number.
void write_integer(__int128 value, std::string& out);

// Pairs of hexadecimal digits, either case; the empty text gives no bytes.
std::optional<Bytes> hex_decode(std::string_view text);
// RFC 4648 Base64 with white space anywhere ignored, non-zero pad bits tolerated and padded
// groups allowed in the middle.
std::optional<Bytes> base64_decode(std::string_view text);

void write_hex(const Bytes& bytes, std::string& out);
void write_base64(const Bytes& bytes, std::string& out);

// The items of a list text: the runs between runs of XML white space (space, tab, line feed,
// carriage return). Every other character, a no-break space or a line separator included, is a
// character of an item: splitting there would change the values. Borrows the text.
using ListItems = xml_space::Items;

}  // namespace velmor::values
