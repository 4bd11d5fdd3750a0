// Reading whole files with a bound on what is held.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/support/file_text.h"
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

}  // namespace
}  // namespace brackwell
