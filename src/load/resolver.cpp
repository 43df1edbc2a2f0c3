#include "load/resolver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "encoding/encoding.hpp"

namespace velmor::load {
namespace {

constexpr std::string_view kFileScheme = "file://";

std::string_view strip_file_scheme(std::string_view text) {
    if (text.starts_with(kFileScheme)) text.remove_prefix(kFileScheme.size());
    return text;
}

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// The path without its last component. None for an empty path or the root alone; the empty
// directory for a single relative component, so that joining gives the location itself.
std::optional<std::string_view> parent_directory(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty() || path == "/") return std::nullopt;
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string_view{};
    std::string_view dir = path.substr(0, slash);
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return dir.empty() ? std::string_view{"/"} : dir;
}

std::string join(std::string_view dir, std::string_view path) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out += '/';
    out += path;
    return out;
}

// A path with a NUL byte names no file: the system would read it only up to the NUL, a different
// path from the one the caller wrote.
bool is_regular_file(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A location or path as the messages show it. Messages are text, and search paths may carry
// bytes that are not UTF-8 (file names the platform encoded with escapes).
std::string display(std::string_view path) { return encoding::lossy_utf8(path); }

std::string os_error_text(int error) { return std::generic_category().message(error); }

// Reads the whole file into `bytes`: 0, or the errno of the failure.
int read_file(const std::string& path, std::string& bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

// The canonical path as text; the candidate as tried when it cannot be canonicalised.
std::string canonical_uri(const std::string& candidate) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(candidate.c_str(), nullptr), &std::free);
    return display(real ? std::string_view(real.get()) : std::string_view(candidate));
}

}  // namespace

Resolution FileResolver::resolve(std::string_view location, std::optional<std::string_view> base) {
    if (location.starts_with("http://") || location.starts_with("https://")) {
        std::string message = "refusing to fetch `";
        message += display(location);
        message += "` over the network; supply a resolver or a local copy";
        return message;
    }
    std::string_view path = strip_file_scheme(location);

    std::vector<std::string> candidates;
    if (is_absolute(path)) {
        candidates.emplace_back(path);
    } else {
        if (base) {
            if (auto dir = parent_directory(strip_file_scheme(*base))) candidates.push_back(join(*dir, path));
        }
        candidates.emplace_back(path);
        for (const std::string& dir : search_paths) candidates.push_back(join(dir, path));
    }

    for (const std::string& candidate : candidates) {
        if (!is_regular_file(candidate)) continue;
        std::string bytes;
        if (int error = read_file(candidate, bytes)) return display(candidate) + ": " + os_error_text(error);
        return Resolved{canonical_uri(candidate), std::move(bytes)};
    }

    std::string message = "not found: ";
    message += display(location);
    message += " (tried ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i != 0) message += ", ";
        message += display(candidates[i]);
    }
    message += ')';
    return message;
}

}  // namespace velmor::load
