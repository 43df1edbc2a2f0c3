// Decoding's one path from a run's events to plain data: which element becomes a map, a value or
// nothing, which children share a list, what key each child and attribute gets, where an
// element's own text goes, and that a value which did not validate arrives as its text. A maker
// builds the objects it is told to (Python objects in the binding, the nodes of decoded data in
// the core), so every caller decides the shape of the data with this same code. Events may come
// in batches: the state between them is the open elements alone.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/names.hpp"
#include "base/xml_space.hpp"
#include "instance/decode_shape.hpp"
#include "instance/events.hpp"
#include "model/model.hpp"
#include "values/value.hpp"

namespace velmor::decode {

// What a maker offers. Objects are borrowed handles, null when absent; an owned object or key
// converts to false when it could not be made, and every operation answers false or null when it
// failed, which stops the decoding.
template <class M>
concept Maker = requires(M maker, const typename M::Shape& shape, typename M::Object object, typename M::Key key,
                         typename M::Owned owned, typename M::OwnedKey owned_key, model::TypeId type,
                         const values::Value& value, std::string text, std::string_view view) {
    { maker.shape(type) } -> std::same_as<const typename M::Shape*>;
    { M::core(shape) } -> std::same_as<const TypeShape&>;
    { M::key(shape, std::uint32_t{}) } -> std::same_as<typename M::Key>;
    { maker.own_key(std::move(text)) } -> std::same_as<typename M::OwnedKey>;
    { M::key_of(owned_key) } -> std::same_as<typename M::Key>;
    { maker.dollar() } -> std::same_as<typename M::Key>;
    { M::get(owned) } -> std::same_as<typename M::Object>;
    { maker.map() } -> std::same_as<typename M::Owned>;
    { maker.list() } -> std::same_as<typename M::Owned>;
    { maker.none() } -> std::same_as<typename M::Owned>;
    { maker.value(value) } -> std::same_as<typename M::Owned>;
    { maker.text(view) } -> std::same_as<typename M::Owned>;
    // map[key] = item.
    { maker.set(object, key, std::move(owned)) } -> std::same_as<bool>;
    // Whether map holds key: 1 or 0, or -1 when the question failed.
    { maker.has(object, key) } -> std::same_as<int>;
    // map[key] into `found`, null when absent; false when the lookup failed.
    { maker.find(object, key, object) } -> std::same_as<bool>;
    // map[key] = [item], or [existing, item]: the list made, or null.
    { maker.list_of(object, key, std::move(owned)) } -> std::same_as<typename M::Object>;
    { maker.pair_of(object, key, object, std::move(owned)) } -> std::same_as<typename M::Object>;
    { maker.append(object, std::move(owned)) } -> std::same_as<bool>;
    // The document element's data.
    { maker.root(std::move(owned)) } -> std::same_as<bool>;
};

// The lists made for one element's repeated children. Only these take further occurrences: a
// child's own value may be a list too (an xs:list type), and is never appended to. An element
// has seldom more than a few, looked up in a short vector; past `kScanned`, in a hash set.
class MadeLists {
public:
    void add(const void* list) {
        if (many_) {
            many_->insert(list);
            return;
        }
        few_.push_back(list);
        if (few_.size() > kScanned) {
            many_ = std::make_unique<std::unordered_set<const void*>>(few_.begin(), few_.end());
            few_.clear();
        }
    }
    bool contains(const void* list) const {
        return many_ ? many_->contains(list) : std::find(few_.begin(), few_.end(), list) != few_.end();
    }

private:
    static constexpr std::size_t kScanned = 16;
    std::vector<const void*> few_;
    std::unique_ptr<std::unordered_set<const void*>> many_;
};

// Places each element's data in its parent's map as soon as it is made, so that the result holds
// everything made so far and the open elements need only borrowed handles.
template <Maker M>
class Steps {
public:
    using Object = typename M::Object;
    using Owned = typename M::Owned;
    using Key = typename M::Key;
    using OwnedKey = typename M::OwnedKey;
    using Shape = typename M::Shape;

    Steps(const model::Schemas& schemas, M& maker) : schemas_(schemas), maker_(maker) {}

    // Takes what it keeps from `event`. False when the maker failed: the data is then unfinished.
    bool event(instance::PsviEvent& event) {
        if (auto* started = std::get_if<instance::PsviEvent::Start>(&event.value)) return start(*started);
        if (auto* read = std::get_if<instance::PsviEvent::Text>(&event.value)) return text(*read);
        return end();
    }
    // Whether the document element has ended, so that the maker's root is the whole data.
    bool ended() const { return root_ended_; }
    // The document element's name, once it started.
    const std::optional<names::PsviName>& root_name() const { return root_name_; }

private:
    // An element whose end has not come yet.
    struct Open {
        names::PsviName name;
        model::TypeId type;
        Object map{};  // borrowed from its parent's map, or the root, once made
        const Shape* shape = nullptr;
        bool children = false;
        std::optional<instance::PsviEvent::Text> text;
        MadeLists lists;
    };

    // An element with attributes, or nil, is decided at its start; any other waits for its first
    // child (a map) or its end (a value, or a map of its repeating children alone).
    bool start(instance::PsviEvent::Start& start) {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        if (open_.empty()) {
            root_name_ = start.name;
        } else {
            Open& parent = open_.back();
            // A child after the parent's text never happens in a run (text comes at the end),
            // and would leave the text out.
            parent.text.reset();
            parent.children = true;
            if (!parent.map && !make_map(open_.size() - 1)) return false;
        }
        const std::size_t at = open_.size();
        Open& element = open_.emplace_back();
        element.name = std::move(start.name);
        element.type = start.type;
        if (start.attributes.empty()) {
            if (!start.nil) return true;
            skipping_ = 1;
            Owned none = maker_.none();
            return none && place(at, std::move(none));
        }
        const Shape* shape = maker_.shape(element.type);
        if (shape == nullptr) return false;
        Owned map = maker_.map();
        if (!map) return false;
        const Object made = M::get(map);
        for (instance::AttributePsvi& attribute : start.attributes) {
            if (!put_attribute(made, *shape, attribute)) return false;
        }
        if (start.nil) {
            skipping_ = 1;
            Owned none = maker_.none();
            return none && set_dollar(made, std::move(none)) && place(at, std::move(map));
        }
        element.map = made;
        element.shape = shape;
        return place(at, std::move(map));
    }

    bool text(instance::PsviEvent::Text& text) {
        if (skipping_ > 0 || open_.empty()) return true;
        open_.back().text = std::move(text);
        return true;
    }

    bool end() {
        if (skipping_ > 0) {
            if (--skipping_ == 0) {
                open_.pop_back();
                if (open_.empty()) root_ended_ = true;
            }
            return true;
        }
        if (open_.empty()) return true;
        const std::size_t at = open_.size() - 1;
        Open& element = open_[at];
        bool done = true;
        if (!element.map && element.text) {
            Owned object = value(element.text->value, element.text->lexical);
            done = object && place(at, std::move(object));
        } else {
            if (!element.map) done = make_map(at);
            if (done && element.text && !element.children) {
                Owned item = value(element.text->value, element.text->lexical);
                done = item && set_dollar(element.map, std::move(item));
            } else if (done) {
                done = fill_repeating(element);
                if (done && element.text && !xml_space::trim(element.text->lexical).empty()) {
                    Owned text = maker_.text(element.text->lexical);
                    done = text && set_dollar(element.map, std::move(text));
                }
            }
        }
        open_.pop_back();
        if (open_.empty()) root_ended_ = true;
        return done;
    }

    // A value that did not validate, which only lax decoding keeps, arrives as its text.
    Owned value(const std::optional<values::Value>& typed, const std::string& lexical) {
        return typed ? maker_.value(*typed) : maker_.text(lexical);
    }

    bool put_attribute(Object map, const Shape& shape, instance::AttributePsvi& attribute) {
        const TypeShape& core = M::core(shape);
        Key key{};
        OwnedKey own{};
        const auto* interned = std::get_if<names::PsviName::Interned>(&attribute.name.value);
        const auto found = interned != nullptr ? core.attribute_keys.find(interned->name) : core.attribute_keys.end();
        if (found != core.attribute_keys.end()) {
            key = M::key(shape, found->second);
        } else {
            own = maker_.own_key(attribute_key(schemas_, attribute.name));
            if (!own) return false;
            key = M::key_of(own);
        }
        Owned item = value(attribute.value, attribute.lexical);
        return item && maker_.set(map, key, std::move(item));
    }

    bool set_dollar(Object map, Owned item) {
        const Key key = maker_.dollar();
        return key && maker_.set(map, key, std::move(item));
    }

    // Makes the map of the open element at `at`, which has none yet, and places it.
    bool make_map(std::size_t at) {
        Open& element = open_[at];
        element.shape = maker_.shape(element.type);
        if (element.shape == nullptr) return false;
        Owned map = maker_.map();
        if (!map) return false;
        element.map = M::get(map);
        return place(at, std::move(map));
    }

    // A repeating child that never came is an empty list.
    bool fill_repeating(const Open& element) {
        for (const std::uint32_t index : M::core(*element.shape).repeating) {
            const Key key = M::key(*element.shape, index);
            const int present = maker_.has(element.map, key);
            if (present < 0) return false;
            if (present == 1) continue;
            Owned empty = maker_.list();
            if (!empty || !maker_.set(element.map, key, std::move(empty))) return false;
        }
        return true;
    }

    // Places `object`, made for the open element at `at`, in the map of the element below it,
    // or as the root for the document element.
    bool place(std::size_t at, Owned object) {
        if (at == 0) return maker_.root(std::move(object));
        Open& parent = open_[at - 1];
        const names::PsviName& name = open_[at].name;
        const TypeShape& core = M::core(*parent.shape);
        Key key{};
        OwnedKey own{};
        bool repeats = false;
        const auto* interned = std::get_if<names::PsviName::Interned>(&name.value);
        const auto found = interned != nullptr ? core.children.find(interned->name) : core.children.end();
        if (found != core.children.end()) {
            key = M::key(*parent.shape, found->second.key);
            repeats = found->second.repeats;
        } else {
            own = maker_.own_key(child_key(schemas_, name));
            if (!own) return false;
            key = M::key_of(own);
        }
        Object existing{};
        if (!maker_.find(parent.map, key, existing)) return false;
        if (!existing) {
            if (!repeats) return maker_.set(parent.map, key, std::move(object));
            const Object list = maker_.list_of(parent.map, key, std::move(object));
            if (!list) return false;
            parent.lists.add(list);
            return true;
        }
        if (parent.lists.contains(existing)) return maker_.append(existing, std::move(object));
        const Object list = maker_.pair_of(parent.map, key, existing, std::move(object));
        if (!list) return false;
        parent.lists.add(list);
        return true;
    }

    const model::Schemas& schemas_;
    M& maker_;
    std::vector<Open> open_;
    // Elements inside an element that is nil, whose content the data leaves out, and itself.
    std::size_t skipping_ = 0;
    std::optional<names::PsviName> root_name_;
    bool root_ended_ = false;
};

}  // namespace velmor::decode
