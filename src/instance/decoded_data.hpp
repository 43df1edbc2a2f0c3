// Decoded data: a validation run's data as `SchemaSet.decode` makes it, in C++ values. The
// decoding steps that make Python data for `SchemaSet.decode` make it, so it has the same shape:
// a map per element that needs one, lists for the children the schema lets repeat, "@" keys for
// attributes, "$" for an element's own value beside them, and the text of a value that did not
// validate. Data may be as deep as the run's nesting limit, so releasing a node walks its subtree
// with a work list of its own instead of the native stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/hash.hpp"
#include "instance/decode_shape.hpp"
#include "instance/events.hpp"
#include "instance/run.hpp"
#include "model/model.hpp"
#include "values/value.hpp"

namespace velmor::decode {

struct Data;

// Entries in the order they were first set, as a Python dict keeps them.
struct DataMap {
    std::vector<std::pair<std::string, std::unique_ptr<Data>>> entries;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index;

    // Null when absent.
    Data* find(std::string_view key) const;
    // Sets `key` to `item`, keeping the place of a key set before.
    void set(const std::string& key, std::unique_ptr<Data> item);
};

using DataList = std::vector<std::unique_ptr<Data>>;

struct Data {
    // Nil, or a nil element's own value beside its attributes.
    struct None {};
    // Variant order is the interface: never reorder.
    std::variant<None, values::Value, std::string, DataMap, DataList> value;

    Data() = default;
    explicit Data(decltype(value) made) : value(std::move(made)) {}
    Data(Data&&) noexcept = default;
    Data& operator=(Data&&) noexcept = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    // Releases the subtree through a work list: constant native stack at any depth.
    ~Data();
};

// The decoding steps' maker of C++ data, with the set's shapes made as the types are met.
class DataMaker {
public:
    using Shape = TypeShape;
    using Object = Data*;
    using Owned = std::unique_ptr<Data>;
    using Key = const std::string*;
    // A key the shapes do not hold; it can always be made.
    struct OwnedKey {
        std::string text;
        explicit operator bool() const { return true; }
    };

    explicit DataMaker(const model::Schemas& schemas) : schemas_(schemas), shapes_(schemas.types.size()) {}

    const TypeShape* shape(model::TypeId type) { return &shapes_.get(schemas_, type); }
    static const TypeShape& core(const TypeShape& shape) { return shape; }
    static const std::string* key(const TypeShape& shape, std::uint32_t index) { return &shape.keys[index]; }
    OwnedKey own_key(std::string text) { return OwnedKey{std::move(text)}; }
    static const std::string* key_of(const OwnedKey& key) { return &key.text; }
    const std::string* dollar() const { return &dollar_; }
    static Data* get(const std::unique_ptr<Data>& object) { return object.get(); }

    std::unique_ptr<Data> map() { return std::make_unique<Data>(DataMap{}); }
    std::unique_ptr<Data> list() { return std::make_unique<Data>(DataList{}); }
    std::unique_ptr<Data> none() { return std::make_unique<Data>(Data::None{}); }
    std::unique_ptr<Data> value(const values::Value& value) {
        return std::make_unique<Data>(decltype(Data::value)(std::in_place_type<values::Value>, value));
    }
    std::unique_ptr<Data> text(std::string_view text) {
        return std::make_unique<Data>(decltype(Data::value)(std::in_place_type<std::string>, text));
    }

    bool set(Data* map, const std::string* key, std::unique_ptr<Data> item);
    int has(Data* map, const std::string* key);
    bool find(Data* map, const std::string* key, Data*& found);
    Data* list_of(Data* map, const std::string* key, std::unique_ptr<Data> item);
    Data* pair_of(Data* map, const std::string* key, Data* existing, std::unique_ptr<Data> item);
    bool append(Data* list, std::unique_ptr<Data> item);
    bool root(std::unique_ptr<Data> object);

    std::unique_ptr<Data> take_root() { return std::move(root_); }

private:
    const model::Schemas& schemas_;
    Shapes shapes_;
    std::unique_ptr<Data> root_;
    std::string dollar_ = "$";
};

struct DataDecoding {
    std::unique_ptr<Data> root;  // present when the document element's end arrived
    diagnostics::Diagnostics diagnostics;
};

// Validates `xml`, naming it `document` in every span, and decodes it to data as `SchemaSet.decode`
// does, valid or not. Never fails: a document that ends before its root does leaves the root
// absent. At most `max_diagnostics` are kept, the last of them counting the rest.
DataDecoding decode_data_named(std::shared_ptr<const model::Schemas> schemas, std::string_view xml,
                      std::string_view document, std::uint32_t max_diagnostics = instance::kDefaultMaxDiagnostics);

}  // namespace velmor::decode
