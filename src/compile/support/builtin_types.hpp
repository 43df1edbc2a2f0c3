// Every set a build meets starts with the built-in components at the first ids, as the loader's
// prototype holds them (load/builtin_ids.hpp): the built-in types, anyType's two particles and
// the built-in attribute declarations. No document changes the types and particles, so the
// passes settle and check the records after them only, and take what they would find for the
// built-in ones as known: anyType's content, the built-in part of the extension forest, the
// nesting of the built-in simple types. This header is where the passes find where the records
// of the documents start; where assertions are on, the driver checks that every compiled set
// still holds the prototype's built-in types and particles.
#pragma once

#include <cstdint>
#include <span>

#include "base/internal_error.hpp"
#include "load/builtin_ids.hpp"
#include "model/model.hpp"

namespace velmor::compile {

// Indices of types, in id order. A plain counting range rather than std::views::iota, which
// clang's libFuzzer build cannot compile against this standard library.
class TypeIndices {
public:
    class Iterator {
    public:
        explicit Iterator(std::uint32_t at) : at_(at) {}
        std::uint32_t operator*() const { return at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

    private:
        std::uint32_t at_;
    };

    TypeIndices(std::uint32_t first, std::uint32_t last) : first_(first), last_(last) {}
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(last_); }
    std::uint32_t size() const { return last_ - first_; }
    bool empty() const { return first_ == last_; }
    std::uint32_t front() const { return first_; }

private:
    std::uint32_t first_;
    std::uint32_t last_;
};

// The records of an arena after its first `builtins`, the built-in ones. A set without its
// built-in records never reaches a pass: meeting one is a broken invariant.
template <class Arena>
auto records_after_builtins(Arena& arena, std::uint32_t builtins) {
    auto& items = arena.items();
    if (items.size() < builtins) throw InternalError("a set without its built-in components");
    return std::span(items).subspan(builtins);
}

// The types after the built-in ones, those the documents declared: what the passes settle and
// check.
inline TypeIndices user_types(const model::Schemas& schemas) {
    const auto count = static_cast<std::uint32_t>(records_after_builtins(schemas.types, load::kBuiltinTypeCount).size());
    return TypeIndices(load::kBuiltinTypeCount, load::kBuiltinTypeCount + count);
}

// Whether the set's built-in types and particles are the prototype's. The built-in attribute
// declarations are not compared: resolution gives `xml:lang` and `xml:space` their types.
bool builtins_are_prototype(const model::Schemas& schemas);

}  // namespace velmor::compile
