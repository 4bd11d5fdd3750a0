/*
 * Calls report_run_failure with chosen errors and compares exactly what reaches the process's own
 * stdout and stderr. Capture puts a temporary file in a descriptor's place, and text() gives the
 * descriptor back before it reads, so later output is not captured. Without an operation name the
 * report is text on stderr; with one it is a JSON verdict on stdout and stderr stays empty.
 */
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/run_cli.h"

namespace brackwell {
namespace {

// Captures what is written to one descriptor while the object lives.
class Capture {
 public:
  // Members are initialised in the order they are declared, so saved_ holds the real stream before
  // dup2 replaces it; a copy taken later would hold the temporary file.
  explicit Capture(int fd) : fd_(fd), file_(tmpfile()), saved_(::dup(fd)) {
    ::dup2(fileno(file_), fd_);
  }
  ~Capture() {
    restore();
    fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  // Both text() and the destructor come here. Setting saved_ to -1 turns the second call into
  // nothing, so a descriptor number that may have been reused is not closed.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }
  int fd_;
  FILE* file_;
  int saved_;
};

// One violation has a path and the other has none, so both line forms appear, with brackets and
// without.
CommandError two_violations() {
  return CommandError::validation({
      {"V-001", Severity::Error, "missing title", std::string("specs/001-a/spec.md"), {"001-a"}},
      {"V-017", Severity::Warning, "corpus has no root", std::nullopt, {}},
  });
}

TEST(RunFailure, TextLineThenOneLinePerViolation) {
  Capture err(STDERR_FILENO);
  Capture out(STDOUT_FILENO);
  report_run_failure(std::nullopt, two_violations());
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(),
            "brackwell: validation failed: 2 violation(s)\n"
            "  V-001 [specs/001-a/spec.md] missing title\n"
            "  V-017 corpus has no root\n");
}

TEST(RunFailure, OtherKindsPrintOneLine) {
  Capture err(STDERR_FILENO);
  report_run_failure(std::nullopt, CommandError::not_found("spec '999' does not exist"));
  EXPECT_EQ(err.text(), "brackwell: not found: spec '999' does not exist\n");
}

// A message quotes ids and paths from trees and stored records: their
// control characters never reach the terminal, the message's lines stay.
TEST(RunFailure, ControlCharactersAreEscapedLineByLine) {
  Capture err(STDERR_FILENO);
  report_run_failure(std::nullopt,
                     CommandError::refused("'specs/a\x1b[2K\r.md' is a link\n\nRemove it\t\x7f"));
  report_run_failure(std::nullopt, CommandError::validation({{"R-001",
                                                              Severity::Error,
                                                              "chain a\x1b]0;x\x07",
                                                              std::string("specs/\r/spec.md"),
                                                              {}}}));
  EXPECT_EQ(err.text(),
            "brackwell: refused: 'specs/a\\u{1b}[2K\\u{d}.md' is a link\n\nRemove it\\u{9}\\u{7f}\n"
            "brackwell: validation failed: 1 violation(s)\n"
            "  R-001 [specs/\\u{d}/spec.md] chain a\\u{1b}]0;x\\u{7}\n");
}

TEST(RunFailure, UnderAnOperationNameOnlyTheVerdict) {
  Capture err(STDERR_FILENO);
  Capture out(STDOUT_FILENO);
  report_run_failure("compile.check", two_violations());
  EXPECT_EQ(err.text(), "");
  nlohmann::json verdict = nlohmann::json::parse(out.text());
  EXPECT_EQ(verdict["verb"], "compile.check");
  EXPECT_EQ(verdict["exitCode"], 1);
  EXPECT_EQ(verdict["error"]["violations"].size(), 2u);
}

}  // namespace
}  // namespace brackwell
