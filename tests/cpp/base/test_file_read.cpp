// The one way a file is opened and read whole within a cap: what each kind of path comes to,
// alike into either buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_read.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;
using velmor::MallocBytes;
using velmor::files::Fault;
using velmor::files::OpenFile;

// Each path is read twice, into a `std::string` and into a malloc buffer, and both reads must
// reach the same fault.
TEST(FileRead, EachKindOfPathComesToItsFaultAndAFileToItsBytesWithinTheCap) {
    std::string pattern = (fs::temp_directory_path() / "velmor-file-read-XXXXXX").string();
    // `mkdtemp` replaces the `XXXXXX` in place and returns null on failure.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root(pattern);
    std::ofstream(root / "abc", std::ios::binary) << "abc";
    std::ofstream(root / "empty", std::ios::binary);
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        std::uint64_t cap;
        Fault fault;
        std::string bytes;
        int error = 0;
    };
    // A cap equal to the size (3 for `abc`) reads the file, while one byte less is TooLarge. The
    // `"\0x"s` literal keeps the embedded NUL in the path.
    const std::vector<Case> cases = {
        {(root / "abc").string(), 10, Fault::None, "abc"},
        {(root / "abc").string(), 3, Fault::None, "abc"},
        {(root / "abc").string(), 2, Fault::TooLarge, ""},
        {(root / "empty").string(), 0, Fault::None, ""},
        {(root / "missing").string(), 10, Fault::NotOpened, "", ENOENT},
        {(root / "abc").string() + "\0x"s, 10, Fault::NulInPath, ""},
        {root.string(), 10, Fault::Directory, ""},
        // Refused once open, without waiting for a writer or reading without end.
        {(root / "fifo").string(), 10, Fault::NotRegular, ""},
        {"/dev/zero", 10, Fault::NotRegular, ""},
    };
    for (const Case& c : cases) {
        OpenFile into_string(c.path);
        // Preset to `stale` so that a successful read must replace the buffer's whole contents.
        std::string text = "stale";
        const Fault string_fault =
            into_string.fault() == Fault::None ? into_string.read_capped(c.cap, text) : into_string.fault();
        EXPECT_EQ(string_fault, c.fault) << c.path << " capped at " << c.cap;
        // Only the missing file sets an error number (ENOENT); every other case expects 0.
        EXPECT_EQ(into_string.error(), c.error) << c.path;
        if (c.fault == Fault::None) {
            EXPECT_EQ(text, c.bytes) << c.path;
        }

        OpenFile into_malloc(c.path);
        MallocBytes bytes;
        std::size_t size = 0;
        const Fault malloc_fault =
            into_malloc.fault() == Fault::None ? into_malloc.read_capped(c.cap, bytes, size) : into_malloc.fault();
        EXPECT_EQ(malloc_fault, c.fault) << c.path << " capped at " << c.cap;
        if (c.fault == Fault::None) {
            EXPECT_EQ(std::string(bytes.get(), size), c.bytes) << c.path;
        }
    }
    fs::remove_all(root);
}
