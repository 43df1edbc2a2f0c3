// Resolvers: the one way the loader fetches a schema document by location. The loader never
// touches the file system or the network itself; it sees only what a resolver returns. The
// schema set builder owns the resolver for one build and lends it to the loader, which calls it
// from the building thread only, one call at a time, and keeps no cache of the answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor::load {

// A fetched document. `uri` becomes the document's identity: the uri of its spans, the base of
// its own relative locations and, with its target namespace, its key among the loaded
// documents. `bytes` are undecoded; the loader runs the encoding detection on them.
struct Resolved {
    std::string uri;
    std::string bytes;
};

// The document, or an error text that becomes the whole message of the loader's XSD1101.
using Resolution = std::variant<Resolved, std::string>;

class Resolver {
public:
    virtual ~Resolver() = default;
    // `location` exactly as written (untrimmed) or as the caller gave it; `base` the uri of the
    // referring document, absent for a root location.
    virtual Resolution resolve(std::string_view location, std::optional<std::string_view> base) = 0;
};

// Reads documents from the file system. Candidates, in order: the location beside the referring
// document, the location as given (relative to the working directory), then each search path.
// Network locations are refused rather than fetched. Holds no mutable state, so one value may
// serve several builds.
class FileResolver final : public Resolver {
public:
    std::vector<std::string> search_paths;

    Resolution resolve(std::string_view location, std::optional<std::string_view> base) override;
};

}  // namespace velmor::load
