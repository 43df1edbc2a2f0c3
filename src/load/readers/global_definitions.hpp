// Where the readers enter the names of the global model groups, attribute groups and notations
// they define. A name already in its table is replaced, and draws the duplicate error unless the
// children of `xs:redefine` or `xs:override` are being read, which replace on purpose.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/names.hpp"
#include "base/ordered_containers.hpp"
#include "model/model.hpp"

namespace velmor::load {

class GlobalDefinitions {
public:
    GlobalDefinitions(model::SymbolTables& symbols, names::Interner& interner, diagnostics::Diagnostics& diagnostics,
                      const bool& modified)
        : symbols_(symbols), interner_(interner), diagnostics_(diagnostics), modified_(modified) {}

    // Enters `name` for `id` into the table `table` of the symbol tables; `word` names the kind
    // in the duplicate error ("model group").
    template <class Id>
    void enter(OrderedMap<names::QName, Id> model::SymbolTables::*table, const names::QName& name, Id id,
               diagnostics::Span span, std::string_view word) {
        const bool inserted = (symbols_.*table).insert_or_assign(name, id).second;
        if (inserted || modified_) return;
        const std::string message = "duplicate global " + std::string(word) + " `" + interner_.display(name) + "`";
        diagnostics_.push(diagnostics::Diagnostic::error(diagnostics::DiagCode::XSD1202, message)
                              .at(std::move(span))
                              .with_help("names collide only within one symbol space and namespace"));
    }

    // The interner the names are read into.
    names::Interner& interner() const { return interner_; }

private:
    model::SymbolTables& symbols_;
    names::Interner& interner_;
    diagnostics::Diagnostics& diagnostics_;
    const bool& modified_;
};

}  // namespace velmor::load
