#include "instance/attributes.hpp"

namespace velmor::instance {

void read_attributes(const Reader& reader, std::vector<RawAttr>& out, std::string& scratch) {
    out.clear();
    scratch.clear();
    // A normalised value is never longer than the written one, so reserving their sum up front
    // keeps every view into `scratch` valid while it fills.
    std::size_t room = 0;
    for (const ReaderAttribute& a : reader.attributes()) {
        if (!a.plain) room += a.value.size();
    }
    scratch.reserve(room);
    for (const ReaderAttribute& a : reader.attributes()) {
        RawAttr raw;
        raw.local = a.local();
        raw.namespace_ = a.namespace_;
        if (a.binding != NamespaceStack::kNoBinding) raw.note = &reader.namespaces().note(a.binding);
        if (a.plain) {
            raw.value = a.value;
        } else {
            const std::size_t at = scratch.size();
            if (!normalize_attribute_value(a.value, scratch, reader.xml11())) scratch.resize(at);
            raw.value = std::string_view(scratch).substr(at);
        }
        out.push_back(raw);
    }
}

void declared_namespaces(std::span<const RawAttr> attributes, std::vector<Declaration>& out) {
    out.clear();
    for (const RawAttr& a : attributes) {
        if (!a.namespace_) {
            if (a.local == "xmlns") out.push_back(Declaration{std::nullopt, a.value});
        } else if (*a.namespace_ == kXmlnsNamespace) {
            out.push_back(Declaration{a.local, a.value});
        }
    }
}

names::PsviName psvi_name(std::optional<names::QName> resolved,
                          std::optional<std::string_view> namespace_, std::string_view local, NamespaceNote* note) {
    names::PsviName name;
    assign_psvi_name(name, resolved, namespace_, local, note);
    return name;
}

void assign_psvi_name(names::PsviName& into, std::optional<names::QName> resolved,
                      std::optional<std::string_view> namespace_, std::string_view local, NamespaceNote* note) {
    if (resolved) {
        into.value = names::PsviName::Interned{*resolved};
        return;
    }
    auto* foreign = std::get_if<names::PsviName::Foreign>(&into.value);
    if (!foreign) foreign = &into.value.emplace<names::PsviName::Foreign>();
    if (!namespace_) {
        foreign->namespace_.reset();
    } else if (note) {
        if (!note->shared) note->shared = names::SharedText(*namespace_);
        foreign->namespace_ = note->shared;
    } else if (!foreign->namespace_ || *foreign->namespace_ != *namespace_) {
        foreign->namespace_ = names::SharedText(*namespace_);
    }
    foreign->local.assign(local);
}

}  // namespace velmor::instance
