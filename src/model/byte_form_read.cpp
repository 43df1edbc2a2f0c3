// One generic reader walks the field lists of record_fields.hpp, as the writer does. It keeps
// a sticky failure: after the first one every read is a no-op and every loop ends, and the
// caller discards what was read.
#include <optional>
#include <string>

#include "base/interrupt.hpp"
#include "base/utf8.hpp"
#include "model/byte_form_codec.hpp"

namespace velmor::model::byte_form {

namespace {

using namespace codec;

std::string_view message_of(ReadError::Kind kind) {
    switch (kind) {
        case ReadError::Kind::EndOfInput: return kEndOfInput;
        case ReadError::Kind::OverlongInteger: return kOverlongInteger;
        case ReadError::Kind::BadBool: return kBadBool;
        case ReadError::Kind::BadText: return kBadText;
        case ReadError::Kind::BadMarker: return kBadMarker;
        case ReadError::Kind::BadVariant: return kBadVariant;
        // The only inconsistency the reader finds itself; the check after reading names the rest.
        case ReadError::Kind::Inconsistent: return kContentPerType;
    }
    return {};
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    std::optional<ReadError::Kind> failure() const {
        return failed_ ? std::optional<ReadError::Kind>(failure_) : std::nullopt;
    }
    std::size_t position() const { return pos_; }

    void fail(ReadError::Kind kind) {
        if (failed_) return;
        failed_ = true;
        failure_ = kind;
    }

    std::uint8_t byte() {
        if (failed()) return 0;
        if (pos_ >= bytes_.size()) {
            fail(ReadError::Kind::EndOfInput);
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }

    // At most `max_bytes` bytes; the last may hold only the bits that still fit.
    std::uint64_t varint(std::size_t max_bytes, unsigned last_byte_max) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < max_bytes; ++i) {
            const std::uint8_t b = byte();
            if (failed()) return 0;
            if (i + 1 == max_bytes && b > last_byte_max) {
                fail(ReadError::Kind::OverlongInteger);
                return 0;
            }
            v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) break;
        }
        return v;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(varint(5, 0x0F)); }
    std::uint64_t u64() { return varint(10, 0x01); }

    bool flag(ReadError::Kind bad) {
        const std::uint8_t b = byte();
        if (b > 1) fail(bad);
        return b == 1;
    }

    template <class T>
    void value(T& v) {
        if (failed()) return;
        if constexpr (std::is_same_v<T, bool>) {
            v = flag(ReadError::Kind::BadBool);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            v = u32();
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            v = u64();
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            v = unzigzag(u32());
        } else if constexpr (std::is_same_v<T, std::string>) {
            text(v);
        } else if constexpr (std::is_same_v<T, diagnostics::DocumentName>) {
            if (in_set_) {
                // Every span of a document shares the one text the table holds.
                if (const auto* name = document()) v = *name;
            } else {
                std::string name;
                text(name);
                // The spans of one document come one after another: equal names in a row share a text.
                if (last_name_.str() != name) last_name_ = diagnostics::DocumentName(name);
                v = last_name_;
            }
        } else if constexpr (IsId<T>::value) {
            v = T(u32());
        } else if constexpr (PersistedEnum<T>) {
            const std::uint32_t index = u32();
            if (index >= fields::kVariantCount<T>) fail(ReadError::Kind::BadVariant);
            if (!failed()) v = static_cast<T>(index);
        } else if constexpr (IsOptional<T>::value) {
            if (flag(ReadError::Kind::BadMarker)) value(v.emplace());
            else v.reset();
        } else if constexpr (IsVector<T>::value) {
            list(v);
        } else if constexpr (IsArena<T>::value) {
            list(v.items());
        } else if constexpr (HashMap<T>) {
            names_map_as_seq(v);
        } else if constexpr (HashSet<T>) {
            names_set_as_seq(v);
        } else if constexpr (std::is_same_v<T, names::Interner>) {
            std::vector<std::string> strings;
            list(strings);
            if (!failed()) v = names::Interner::from_strings(strings);
        } else if constexpr (IsVariant<T>::value) {
            const std::uint32_t index = u32();
            if (index >= std::variant_size_v<T>) fail(ReadError::Kind::BadVariant);
            if (!failed()) {
                read_variant(v, index, std::make_index_sequence<std::variant_size_v<T>>{});
            }
        } else if constexpr (std::is_same_v<T, Schemas>) {
            document_table();
            // Apart from the other records: a call that names Schemas inside the generic lambda
            // of every record is checked for each of them by some compilers, discarded or not.
            fields::for_each_field<T>([&](auto member) {
                if constexpr (std::is_same_v<decltype(member), decltype(&Schemas::content)>) {
                    content_list(v);
                } else {
                    value(v.*member);
                }
            });
            in_set_ = false;
            documents_.clear();
        } else if constexpr (std::is_same_v<T, SourceDocument>) {
            fields::for_each_field<T>([&](auto member) {
                if constexpr (std::is_same_v<decltype(member), decltype(&SourceDocument::uri)>) {
                    if (!in_set_) text(v.uri);
                    else if (const auto* name = document()) v.uri = name->str();
                } else {
                    value(v.*member);
                }
            });
        } else if constexpr (fields::Record<T>) {
            fields::for_each_field<T>([&](auto member) { value(v.*member); });
        } else {
            static_assert(std::is_empty_v<T>, "no byte form for this type");
        }
    }

private:
    // The set's documents, before its records: the documents' common folder, then each text,
    // marked by whether it lies in that folder and written without it if it does. A span or a
    // document record names one by its index, and an index past the table is refused as a
    // variant past its enumeration is.
    void document_table() {
        std::string folder;
        text(folder);
        const std::uint64_t count = u64();
        if (failed()) return;
        // An entry inside the folder costs two bytes here but the whole folder again in memory,
        // so forged bytes could rebuild a megabyte-long folder a million times over. The texts
        // are therefore held to a total linear in the input, with a fixed allowance that no set
        // written here can pass: each of its documents costs, besides its entry, a document
        // record and the spans of its components, and 64 MiB hold sixteen thousand documents
        // in a folder as long as a path may be.
        const std::uint64_t cap = 16 * static_cast<std::uint64_t>(bytes_.size()) + (std::uint64_t{64} << 20);
        std::uint64_t rebuilt = 0;
        documents_.clear();
        documents_.reserve(reservation(count, sizeof(diagnostics::DocumentName)));
        std::string rest;
        for (std::uint64_t i = 0; i < count && !failed(); ++i) {
            const bool inside = flag(ReadError::Kind::BadBool);
            text(rest);
            if (failed()) break;
            rebuilt += (inside ? folder.size() : 0) + rest.size();
            if (rebuilt > cap) {
                fail(ReadError::Kind::BadVariant);
                break;
            }
            documents_.emplace_back(inside ? folder + rest : rest);
        }
        if (failed()) {
            documents_.clear();
            return;
        }
        in_set_ = true;
    }

    const diagnostics::DocumentName* document() {
        const std::uint32_t index = u32();
        if (failed()) return nullptr;
        if (index >= documents_.size()) {
            fail(ReadError::Kind::BadVariant);
            return nullptr;
        }
        return &documents_[index];
    }

    // An absent entry is one byte but a large record in memory, so the count is held to the
    // number of types before any entry is read.
    void content_list(Schemas& s) {
        const std::size_t start = pos_;
        const std::uint64_t count = u64();
        if (failed()) return;
        if (count != s.types.size()) return fail(ReadError::Kind::Inconsistent);
        pos_ = start;
        value(s.content);
    }

    void text(std::string& out) {
        const std::uint64_t length = u64();
        if (failed()) return;
        if (length > bytes_.size() - pos_) {
            fail(ReadError::Kind::EndOfInput);
            return;
        }
        const std::string_view s = bytes_.substr(pos_, static_cast<std::size_t>(length));
        if (!utf8::is_utf8(s)) {
            fail(ReadError::Kind::BadText);
            return;
        }
        out.assign(s);
        pos_ += s.size();
    }

    // How many items to reserve for a count read from the input.
    std::size_t reservation(std::uint64_t count, std::size_t item_size) const {
        if (count > bytes_.size() - pos_) return 0;
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(count, kReserveBytes / std::max<std::size_t>(item_size, 1)));
    }

    // Each item of a list, map or set is a share of the work between two questions to the
    // thread's poll; told to stop, the read ends as a failure that nobody reads.
    void tick() {
        if (work_.tick(kUnitsPerItem)) fail(ReadError::Kind::EndOfInput);
    }

    template <class T, class A>
    void list(std::vector<T, A>& out) {
        const std::uint64_t count = u64();
        if (failed()) return;
        out.clear();
        out.reserve(reservation(count, sizeof(T)));
        for (std::uint64_t i = 0; i < count && !failed(); ++i) {
            value(out.emplace_back());
            tick();
        }
        if (failed()) out.clear();
    }

    // A key met twice keeps the value of its later entry.
    template <class Map>
    void names_map_as_seq(Map& map) {
        using Key = typename Map::key_type;
        using Mapped = typename Map::mapped_type;
        const std::uint64_t count = u64();
        if (failed()) return;
        map.clear();
        map.reserve(reservation(count, sizeof(Key) + sizeof(Mapped)));
        for (std::uint64_t i = 0; i < count && !failed(); ++i) {
            Key key{};
            Mapped mapped{};
            value(key);
            value(mapped);
            if (!failed()) map.insert_or_assign(std::move(key), std::move(mapped));
            tick();
        }
    }

    // A member met twice becomes one member.
    template <class Set>
    void names_set_as_seq(Set& set) {
        using Key = typename Set::key_type;
        const std::uint64_t count = u64();
        if (failed()) return;
        set.clear();
        set.reserve(reservation(count, sizeof(Key)));
        for (std::uint64_t i = 0; i < count && !failed(); ++i) {
            Key key{};
            value(key);
            if (!failed()) set.insert(std::move(key));
            tick();
        }
    }

    template <class V, std::size_t... I>
    void read_variant(V& v, std::size_t index, std::index_sequence<I...>) {
        ((index == I ? value(v.template emplace<I>()) : void()), ...);
    }

    // About what an item costs to read, in the poll's units.
    static constexpr std::uint64_t kUnitsPerItem = 16;

    std::string_view bytes_;
    interrupt::Counter& work_ = interrupt::counter();
    diagnostics::DocumentName last_name_;
    // Set while the records of a whole set are read, whose documents are indexes into the table.
    std::vector<diagnostics::DocumentName> documents_;
    bool in_set_ = false;
    std::size_t pos_ = 0;
    // A flag beside a plain kind rather than an optional: the compiler cannot see through the
    // optional's storage when every read is inlined, and warns of a read before the write.
    bool failed_ = false;
    ReadError::Kind failure_ = ReadError::Kind::EndOfInput;
};

ReadError error_of(ReadError::Kind kind) { return ReadError{kind, std::string(message_of(kind))}; }

}  // namespace

template <class T>
std::optional<ReadError> read(std::string_view bytes, T& value, std::size_t* consumed) {
    Reader reader(bytes);
    reader.value(value);
    if (consumed) *consumed = reader.position();
    if (const auto kind = reader.failure()) return error_of(*kind);
    return std::nullopt;
}

#define VELMOR_READ(Type) \
    template std::optional<ReadError> read<Type>(std::string_view, Type&, std::size_t*);
VELMOR_BYTE_FORM_TYPES(VELMOR_READ)
#undef VELMOR_READ

}  // namespace velmor::model::byte_form

namespace velmor::model {

std::variant<Schemas, ReadError> Schemas::deserialize(std::string_view bytes) {
    Schemas schemas;
    if (auto error = byte_form::read(bytes, schemas)) return std::move(*error);
    if (auto problem = schemas.check()) {
        return ReadError{ReadError::Kind::Inconsistent, std::move(*problem)};
    }
    return schemas;
}

}  // namespace velmor::model
