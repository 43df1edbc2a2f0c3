#include "base/file_read.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmor::files {

int read_capped(int fd, std::uint64_t claimed, std::uint64_t cap, std::string& bytes) {
    const std::uint64_t most = cap == UINT64_MAX ? cap : cap + 1;
    std::size_t filled = 0;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(claimed + 1, most)));
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= most) break;
            const std::uint64_t grown = std::max<std::uint64_t>(std::uint64_t{filled} * 2, 65536);
            bytes.resize(static_cast<std::size_t>(std::min(grown, most)));
        }
        const std::size_t asked = bytes.size() - filled;
        const ssize_t n = ::read(fd, bytes.data() + filled, asked);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            // A regular file gives less than asked only at its end: asking again to hear so
            // costs a call for nothing.
            if (static_cast<std::size_t>(n) < asked) break;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            bytes.clear();
            return error;
        }
    }
    bytes.resize(filled);
    return 0;
}

}  // namespace velmor::files
