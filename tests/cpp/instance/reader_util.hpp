// Renders the events of our reader as short texts, so tables can state whole event sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "instance/reader.hpp"

namespace velmor::testing {

// One text per event: "<a>" and "<a/>" for tags (namespaces as "{uri}"), "</a>", "T:text", "CD:text", "&name;", "C:text", "?:text", "X", "D:text", "EOF",
// "ERR:message". Stops after the first EOF or ERR.
inline std::vector<std::string> render_events(std::string_view document) {
    using velmor::instance::ReaderEvent;
    velmor::instance::Reader reader(document);
    std::vector<std::string> out;
    for (int guard = 0; guard < 10000; ++guard) {
        const ReaderEvent event = reader.next();
        std::string s;
        switch (event) {
        case ReaderEvent::Start:
        case ReaderEvent::Empty: {
            s = "<";
            if (auto ns = reader.element_namespace()) s += "{" + std::string(*ns) + "}";
            s += reader.name();
            for (const auto& a : reader.attributes()) {
                s += " ";
                if (a.namespace_) s += "{" + std::string(*a.namespace_) + "}";
                s += std::string(a.name) + "=" + std::string(a.value);
            }
            s += event == ReaderEvent::Empty ? "/>" : ">";
            break;
        }
        case ReaderEvent::End: s = "</" + std::string(reader.name()) + ">"; break;
        case ReaderEvent::Text: s = "T:" + std::string(reader.text()); break;
        case ReaderEvent::CData: s = "CD:" + std::string(reader.text()); break;
        case ReaderEvent::Reference: s = "&" + std::string(reader.text()) + ";"; break;
        case ReaderEvent::Comment: s = "C:" + std::string(reader.text()); break;
        case ReaderEvent::Pi: s = "?:" + std::string(reader.text()); break;
        case ReaderEvent::XmlDecl: s = "X"; break;
        case ReaderEvent::Doctype: s = "D:" + std::string(reader.text()); break;
        case ReaderEvent::Eof: s = "EOF"; break;
        case ReaderEvent::Error: s = "ERR:" + reader.error(); break;
        }
        out.push_back(s);
        if (event == ReaderEvent::Eof || event == ReaderEvent::Error) break;
    }
    return out;
}

}  // namespace velmor::testing
