// Reading a whole open file into memory, within a limit.
#pragma once

#include <cstdint>
#include <string>

namespace velmor::files {

// Reads the open regular file into `bytes`, never more than `cap` bytes and one: 0, or the errno of
// the failure. The size the file claimed only sizes the first buffer, within the cap; a
// sparse or growing file cannot make the read hold more. UINT64_MAX means no limit.
int read_capped(int fd, std::uint64_t claimed, std::uint64_t cap, std::string& bytes);

}  // namespace velmor::files
