// One generic writer walks the field lists of record_fields.hpp; the reader walks the same
// lists, so the two directions cannot disagree about a layout.
#include <string>

#include "model/byte_form_codec.hpp"

namespace velmor::model::byte_form {

namespace {

using namespace codec;

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }

    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }

    void text(std::string_view s) {
        varint(s.size());
        out_.append(s);
    }

    template <class T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            byte(v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>) {
            varint(v);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            varint(zigzag(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
            text(v);
        } else if constexpr (std::is_same_v<T, diagnostics::DocumentName>) {
            text(v.str());
        } else if constexpr (IsId<T>::value) {
            varint(v.value);
        } else if constexpr (PersistedEnum<T>) {
            varint(static_cast<std::uint32_t>(v));
        } else if constexpr (IsOptional<T>::value) {
            byte(v ? 1 : 0);
            if (v) value(*v);
        } else if constexpr (IsVector<T>::value || IsArena<T>::value) {
            sequence(v);
        } else if constexpr (HashMap<T>) {
            names_map_as_seq(v);
        } else if constexpr (HashSet<T>) {
            sequence(v);
        } else if constexpr (std::is_same_v<T, names::Interner>) {
            sequence(v.strings());
        } else if constexpr (IsVariant<T>::value) {
            varint(v.index());
            std::visit([&](const auto& alternative) { value(alternative); }, v);
        } else if constexpr (fields::Record<T>) {
            fields::for_each_field<T>([&](auto member) { value(v.*member); });
        } else {
            static_assert(std::is_empty_v<T>, "no byte form for this type");
        }
    }

private:
    template <class Seq>
    void sequence(const Seq& items) {
        varint(items.size());
        for (const auto& item : items) value(item);
    }

    // The entries in the map's own (insertion) order.
    template <class Map>
    void names_map_as_seq(const Map& map) {
        varint(map.size());
        for (const auto& [key, mapped] : map) {
            value(key);
            value(mapped);
        }
    }

    std::string& out_;
};

}  // namespace

template <class T>
void write(std::string& out, const T& value) {
    Writer(out).value(value);
}

#define VELMOR_WRITE(Type) template void write<Type>(std::string&, const Type&);
VELMOR_BYTE_FORM_TYPES(VELMOR_WRITE)
#undef VELMOR_WRITE

}  // namespace velmor::model::byte_form

namespace velmor::model {

void Schemas::serialize(std::string& out) const { byte_form::write(out, *this); }

}  // namespace velmor::model
