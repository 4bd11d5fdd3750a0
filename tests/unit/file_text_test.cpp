// Reading whole files with a bound on what is held.

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/file_text.h"
#include "core/support/unique_fd.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

TEST(BoundedFileText, ALongerFileIsSizedNotRead) {
  TempDir dir;
  struct Case {
    size_t size;
    bool read;
  };
  for (const Case& c :
       {Case{0, true}, Case{9, true}, Case{10, true}, Case{11, false}, Case{1u << 20, false}}) {
    dir.write("f", std::string(c.size, 'x'));
    auto text = read_utf8_file_text_within(dir.path() / "f", 10);
    ASSERT_TRUE(text.has_value()) << c.size << ": " << text.error();
    EXPECT_EQ(text->size, c.size);
    EXPECT_EQ(text->text.has_value(), c.read) << c.size;
    if (c.read) {
      EXPECT_EQ(*text->text, std::string(c.size, 'x'));
    }
  }
  dir.write("f", "ab\xff");
  EXPECT_EQ(read_utf8_file_text_within(dir.path() / "f", 10).error(),
            "stream did not contain valid UTF-8");
  // Oversize wins over a bad encoding: nothing of such a file is looked at.
  dir.write("f", std::string(11, '\xff'));
  EXPECT_FALSE(read_utf8_file_text_within(dir.path() / "f", 10)->text.has_value());
  EXPECT_EQ(read_utf8_file_text_within(dir.path(), 10).error(), "not a regular file");
  EXPECT_EQ(read_utf8_file_text_within(dir.path() / "none", 10).error(),
            "No such file or directory");
}

TEST(BoundedFileText, AStreamIsReadNoFurtherThanOneByteOverTheBound) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes(1000, 'y');
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), 1000);
  std::string out;
  EXPECT_EQ(read_fd_to_end(fds[0], 0, out, 10), 0);
  EXPECT_EQ(out, std::string(11, 'y'));
  ::close(fds[1]);
  EXPECT_EQ(read_fd_to_end(fds[0], 4, out), 0);
  EXPECT_EQ(out.size(), 989u);
  ::close(fds[0]);
}

// The size a regular file's status gave may be out of date by the time it is
// read: whatever it says, the whole file is read, from a buffer that held
// more before.
TEST(RegularFileText, ReadsTheWholeFileWhateverSizeItWasGiven) {
  TempDir dir;
  const std::string bytes(70000, 'r');
  dir.write("f", bytes);
  for (size_t said :
       {size_t{70000}, size_t{0}, size_t{1}, size_t{69999}, size_t{70001}, size_t{1} << 20}) {
    UniqueFd fd(::open((dir.path() / "f").c_str(), O_RDONLY));
    std::string out(100000, 'z');
    EXPECT_EQ(read_regular_fd_to_end(fd.get(), said, out), 0) << said;
    EXPECT_EQ(out, bytes) << said;
  }
  dir.write("empty", "");
  UniqueFd fd(::open((dir.path() / "empty").c_str(), O_RDONLY));
  std::string out = "old";
  EXPECT_EQ(read_regular_fd_to_end(fd.get(), 0, out), 0);
  EXPECT_EQ(out, "");
}

// Every kind of input a user can name, read within a bound of 10 bytes: a
// regular file is sized first, anything else is read no further than one
// byte past the bound, and only a directory is not read at all.
TEST(BoundedInput, EveryKindOfInputIsHeldToTheBound) {
  TempDir dir;
  struct Case {
    std::string label;
    std::string bytes;
    enum Kind { Regular, PipePath, Directory, Missing } kind;
    std::optional<bool> within;  // none: an error
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty file", "", Case::Regular, true, ""},
      {"file at the bound", std::string(10, 'x'), Case::Regular, true, ""},
      {"file past the bound", std::string(11, 'x'), Case::Regular, false, ""},
      {"pipe within", "abc", Case::PipePath, true, ""},
      {"pipe at the bound", std::string(10, 'p'), Case::PipePath, true, ""},
      {"pipe past the bound", std::string(5000, 'p'), Case::PipePath, false, ""},
      {"directory", "", Case::Directory, std::nullopt, "not a regular file"},
      {"missing", "", Case::Missing, std::nullopt, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::path path = dir.path() / "none";
    int fds[2] = {-1, -1};
    if (c.kind == Case::Regular) {
      dir.write("f", c.bytes);
      path = dir.path() / "f";
    } else if (c.kind == Case::PipePath) {
      // What process substitution names: /dev/fd/N of a pipe.
      ASSERT_EQ(::pipe(fds), 0);
      ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()),
                static_cast<ssize_t>(c.bytes.size()));
      ::close(fds[1]);
      path = "/dev/fd/" + std::to_string(fds[0]);
    } else if (c.kind == Case::Directory) {
      path = dir.path();
    }
    std::string out = "old";
    auto read = read_bounded_input(path, 10, out);
    if (fds[0] >= 0) ::close(fds[0]);
    if (!c.within) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), c.error);
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, *c.within);
    if (*c.within) {
      EXPECT_EQ(out, c.bytes);
    } else {
      EXPECT_LE(out.size(), 11u);
    }
  }
  // A file the kernel makes as it is read has no size to go by.
  std::string out;
  auto proc = read_bounded_input("/proc/self/status", 10, out);
  ASSERT_TRUE(proc.has_value());
  EXPECT_FALSE(*proc);
  EXPECT_EQ(out.size(), 11u);
}

}  // namespace
}  // namespace brackwell
