// Reading a file whole: what it holds, or the errno that says why not, and
// never a wait on a file that is no regular one.
#include "sys/read_whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/state.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, GivesTheBytesOrTheReason) {
  const fs::path dir = vek::test::MakeTempDir("read");
  const std::string big(200000, 'b');
  std::ofstream(dir / "empty", std::ios::binary).flush();
  std::ofstream(dir / "small", std::ios::binary) << std::string("a\0b\n", 4);
  std::ofstream(dir / "big", std::ios::binary) << big;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // opening it must not wait for a writer
  fs::create_directory(dir / "folder");

  const struct {
    const char* name;
    std::size_t max_size;
    int error;
    std::string bytes;
  } cases[] = {
      {"empty", 10, 0, ""},
      {"small", 10, 0, std::string("a\0b\n", 4)},
      {"small", 4, 0, std::string("a\0b\n", 4)},
      {"small", 3, EFBIG, "untouched"},
      {"big", big.size(), 0, big},
      {"big", big.size() - 1, EFBIG, "untouched"},
      {"missing", 10, ENOENT, "untouched"},
      {"folder", 10, EISDIR, "untouched"},
      {"fifo", 10, ENODEV, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.max_size));
    std::string bytes = "untouched";
    EXPECT_EQ(vek::sys::ReadWholeFile(dir / c.name, bytes, c.max_size), c.error);
    EXPECT_EQ(bytes, c.bytes);
  }
  std::string bytes;
  EXPECT_EQ(vek::sys::ReadWholeFile(dir / "big", bytes), 0) << "no bound by default";
  EXPECT_EQ(bytes, big);
  fs::remove_all(dir);
}

}  // namespace
