/*
 * Writes a compaction journal as text and reads it back. The text can grow by appending: header,
 * pid, the list of steps and "begin", then a "done" record per finished step, with "complete"
 * before those of the drops, or "restoring" followed by "undone" records. Small render functions
 * give single records, and render_journal composes a whole text from them. parse_journal takes a
 * text whose last record was cut off as the state before that record, but refuses a whole record
 * that is malformed or out of order, so a change to the format must be made on both sides.
 */
#include "core/compact/journal.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace brackwell {
namespace {

// parse_journal finds a kind by comparing names over this list, so a kind missing here could be
// written but not read back.
constexpr JournalStepKind kKinds[] = {
    JournalStepKind::Ensure,   JournalStepKind::Create,    JournalStepKind::Replace,
    JournalStepKind::Remove,   JournalStepKind::RemoveDir, JournalStepKind::SetAside,
    JournalStepKind::RenameIn, JournalStepKind::Drop,
};

// A field is its length in decimal, a colon and that many bytes, so that a
// path may hold any byte, a line break included.
void put_field(std::string& out, std::string_view field) {
  out += fmt::format(" {}:", field.size());
  out += field;
}

// record("done", {"3", "acted"}) gives "done 1:3 5:acted" and a line feed; the length, not the
// line feed, tells where a field ends.
std::string record(std::string_view keyword, std::initializer_list<std::string_view> fields) {
  std::string out(keyword);
  for (std::string_view field : fields) put_field(out, field);
  out += '\n';
  return out;
}

// parse_journal takes these seven fields by position, so unused ones are written empty rather than
// left out. The mode is octal: 420 becomes "644".
std::string step_record(const JournalStep& step) {
  const std::string mode = fmt::format("{:o}", step.mode);
  return record("step", {journal_step_kind_name(step.kind), step.path, step.backup, step.aside,
                         step.old_digest, step.new_digest, mode});
}

struct Cut {};  // the text ended inside a record

// A cursor over the records that tells a text cut short from one that is malformed: the first sets
// `cut`, the second `why`. The keywords and fields it returns are views into the text given to it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  size_t at() const { return at_; }

  // The keyword of the next record; Cut when the text ends before its end.
  std::optional<std::string_view> keyword(bool& cut) {
    size_t end = at_;
    while (end < text_.size() && text_[end] != ' ' && text_[end] != '\n') ++end;
    // A keyword that reaches the end is cut even when spelled in full: "complete" without its line
    // feed does not count.
    if (end == text_.size()) {
      cut = true;
      return std::nullopt;
    }
    std::string_view word = text_.substr(at_, end - at_);
    at_ = end;
    return word;
  }

  // " len:bytes"; nothing (with `why`) when malformed, `cut` when the text ends.
  std::optional<std::string_view> field(bool& cut, std::string& why) {
    if (at_ == text_.size()) {
      cut = true;
      return std::nullopt;
    }
    if (text_[at_] != ' ') {
      why = "a record has too few fields";
      return std::nullopt;
    }
    size_t digits = at_ + 1;
    // Ten digits at most are read, so an overlong length stops at a further digit instead of the
    // colon and is malformed.
    size_t end = digits;
    while (end < text_.size() && end - digits < 10 && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == text_.size()) {
      cut = true;
      return std::nullopt;
    }
    if (end == digits || text_[end] != ':' || (text_[digits] == '0' && end - digits > 1)) {
      why = "a field's length is malformed";
      return std::nullopt;
    }
    size_t length = 0;
    std::from_chars(text_.data() + digits, text_.data() + end, length);
    const size_t start = end + 1;
    // Compared by subtraction: a colon was found at `end`, so `start` is at most the size and
    // nothing wraps.
    if (length > text_.size() - start) {
      cut = true;
      return std::nullopt;
    }
    at_ = start + length;
    return text_.substr(start, length);
  }

  // The line end of a record; `cut` when the text ends first.
  bool line_end(bool& cut, std::string& why) {
    if (at_ == text_.size()) {
      cut = true;
      return false;
    }
    if (text_[at_] != '\n') {
      why = "a record has too many fields";
      return false;
    }
    ++at_;
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// The text must be the number and nothing else: "7" passes, while "07", "+7" and "7 " do not.
std::optional<size_t> parse_number(std::string_view text, int base = 10) {
  if (text.empty() || text.size() > 12 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Plain segments only: no empty, "." or ".." one, no NUL.
bool plain_segments(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    // An empty part comes from "a//b" or from a trailing slash as in "a/".
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool relative_path(std::string_view path) {
  return !path.starts_with('/') && plain_segments(path);
}

std::string_view parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Why a step read from a journal cannot be taken as it stands, or nothing.
std::optional<std::string> check_step(const JournalStep& step) {
  // Only the map may lie outside the repository.
  const bool absolute_allowed = step.kind == JournalStepKind::Ensure ||
                                step.kind == JournalStepKind::Create ||
                                step.kind == JournalStepKind::Replace;
  // For an absolute path the leading slash is taken off first, as it would make an empty first
  // segment.
  const bool path_ok =
      relative_path(step.path) || (absolute_allowed && step.path.starts_with('/') &&
                                   plain_segments(std::string_view(step.path).substr(1)));
  if (step.kind != JournalStepKind::Drop && !path_ok) return "a step names an unsafe path";
  if (step.mode > 07777) return "a step's mode is out of range";
  const bool backs_up =
      step.kind == JournalStepKind::Replace || step.kind == JournalStepKind::Remove;
  // Comparing two truths with != demands both or neither: Replace and Remove must name a backup,
  // and other kinds must not. The digest and aside tests below work the same way.
  if (backs_up != !step.backup.empty()) return "a step's backup does not fit its kind";
  if (backs_up && !parse_number(step.backup)) return "a backup name is not a number";
  // is_digest is also false for a malformed digest, so the second half is needed to refuse one on
  // a kind that should have none.
  if (backs_up != is_digest(step.old_digest) || (!backs_up && !step.old_digest.empty()))
    return "a step's earlier digest does not fit its kind";
  const bool writes = step.kind == JournalStepKind::Create || step.kind == JournalStepKind::Replace;
  if (writes != is_digest(step.new_digest) || (!writes && !step.new_digest.empty()))
    return "a step's written digest does not fit its kind";
  const bool renames =
      step.kind == JournalStepKind::SetAside || step.kind == JournalStepKind::RenameIn;
  const bool asides = renames || step.kind == JournalStepKind::Drop;
  if (asides != !step.aside.empty()) return "a step's set-aside path does not fit its kind";
  if (asides && !relative_path(step.aside)) return "a set-aside path is unsafe";
  // The rename stays within one directory: "specs/a" may go to "specs/b" but not to "old/b".
  if (renames && (parent_of(step.aside) != parent_of(step.path) || step.aside == step.path))
    return "a directory is set aside outside its parent";
  if (step.kind == JournalStepKind::Drop && !step.path.empty()) return "a drop step names a path";
  return std::nullopt;
}

CommandError unreadable(std::string_view why) {
  return CommandError::refused(std::string(why));
}

}  // namespace

// These names are the ones stored in the journal; a changed name makes earlier journals
// unreadable.
std::string_view journal_step_kind_name(JournalStepKind kind) {
  switch (kind) {
    case JournalStepKind::Ensure:
      return "ensure";
    case JournalStepKind::Create:
      return "create";
    case JournalStepKind::Replace:
      return "replace";
    case JournalStepKind::Remove:
      return "remove";
    case JournalStepKind::RemoveDir:
      return "rmdir";
    case JournalStepKind::SetAside:
      return "aside";
    case JournalStepKind::RenameIn:
      return "rename-in";
    case JournalStepKind::Drop:
      return "drop";
  }
  return "ensure";
}

// Until "begin" is there the step list may be cut short, and parse_journal then returns no steps
// at all. The whole head therefore has to be written before a step is acted on.
std::string render_journal_head(const Journal& journal) {
  std::string out(kJournalHeader);
  out += '\n';
  out += record("pid", {std::to_string(journal.pid)});
  for (const JournalStep& step : journal.steps) out += step_record(step);
  out += "begin\n";
  return out;
}

// `step` is the zero-based place in the journal's steps, and parse_journal demands that these
// records come in that order without gaps.
std::string render_done_line(size_t step, StepOutcome outcome) {
  return record("done", {std::to_string(step), outcome == StepOutcome::Idle ? "idle" : "acted"});
}

std::string render_complete_line() {
  return "complete\n";
}

std::string render_restoring_line() {
  return "restoring\n";
}

std::string render_undone_line(size_t step) {
  return record("undone", {std::to_string(step)});
}

std::string render_journal(const Journal& journal) {
  std::string out = render_journal_head(journal);
  bool completed = false;
  // Stops at the first pending step, since a "done" after a gap would be refused on reading.
  for (size_t i = 0; i < journal.done.size() && journal.done[i] != StepOutcome::Pending; ++i) {
    // The drops are done after the rewrite is marked complete.
    if (journal.steps[i].kind == JournalStepKind::Drop && journal.complete && !completed) {
      out += render_complete_line();
      completed = true;
    }
    out += render_done_line(i, journal.done[i]);
  }
  if (journal.complete && !completed) out += render_complete_line();
  if (journal.restoring) {
    out += render_restoring_line();
    // Last step first; the condition tests before it decrements, so index 0 is included and an
    // empty list ends at once.
    for (size_t i = journal.undone.size(); i-- > 0;)
      if (journal.undone[i]) out += render_undone_line(i);
  }
  return out;
}

Result<Journal> parse_journal(std::string_view text) {
  const std::string header = std::string(kJournalHeader) + "\n";
  if (!text.starts_with(header)) {
    if (header.starts_with(text)) return Journal{};  // cut inside the header: nothing begun
    return fail(unreadable("it does not begin with the journal header"));
  }
  Reader reader(text.substr(header.size()));
  Journal journal;
  bool have_pid = false;
  size_t done_count = 0;
  std::string why;
  while (!reader.at_end()) {
    bool cut = false;
    auto word = reader.keyword(cut);
    std::vector<std::string_view> fields;
    // Takes exactly `count` fields and then the line end; fewer or more fail with `why`, or with
    // `cut` at the end of the text.
    auto take = [&](size_t count) {
      for (size_t i = 0; i < count; ++i) {
        auto field = reader.field(cut, why);
        if (!field) return false;
        fields.push_back(*field);
      }
      return reader.line_end(cut, why);
    };
    bool whole = false;
    if (word) {
      if (*word == "pid")
        whole = take(1);
      else if (*word == "step")
        whole = take(7);
      else if (*word == "done")
        whole = take(2);
      else if (*word == "undone")
        whole = take(1);
      else if (*word == "begin" || *word == "complete" || *word == "restoring")
        whole = take(0);
      else
        why = fmt::format("it holds an unknown record `{}`", word->substr(0, 40));
    }
    // Comes before the test of `whole`, which is false for a cut record too. A text ending in
    // "done 1:2 5:act" leaves step 2 pending and the earlier records in force.
    if (cut) break;  // the run died writing its last record
    if (!whole) return fail(unreadable(why));

    if (*word == "pid") {
      auto pid = parse_number(fields[0]);
      // The upper bound keeps the cast to int below from changing the value.
      if (have_pid || !journal.steps.empty() || !pid || *pid == 0 || *pid > 0x7fffffff)
        return fail(unreadable("its pid record is misplaced or malformed"));
      journal.pid = static_cast<int>(*pid);
      have_pid = true;
    } else if (*word == "step") {
      if (!have_pid || journal.begun) return fail(unreadable("a step is recorded out of place"));
      JournalStep step;
      auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](JournalStepKind k) {
        return journal_step_kind_name(k) == fields[0];
      });
      if (kind == std::end(kKinds)) return fail(unreadable("a step is of an unknown kind"));
      step.kind = *kind;
      step.path = fields[1];
      step.backup = fields[2];
      step.aside = fields[3];
      step.old_digest = fields[4];
      step.new_digest = fields[5];
      auto mode = parse_number(fields[6], 8);
      if (!mode) return fail(unreadable("a step's mode is malformed"));
      step.mode = static_cast<uint32_t>(*mode);
      if (auto fault = check_step(step)) return fail(unreadable(*fault));
      // Drops must be last: done records follow step order, and a drop is marked only after
      // "complete", which waits for the other steps.
      if (step.kind != JournalStepKind::Drop && !journal.steps.empty() &&
          journal.steps.back().kind == JournalStepKind::Drop)
        return fail(unreadable("a step follows the drops"));
      journal.steps.push_back(std::move(step));
    } else if (*word == "begin") {
      if (!have_pid || journal.begun) return fail(unreadable("it begins twice or without a pid"));
      journal.begun = true;
      journal.done.assign(journal.steps.size(), StepOutcome::Pending);
      journal.undone.assign(journal.steps.size(), false);
    } else if (*word == "done") {
      auto index = parse_number(fields[0]);
      if (!journal.begun || journal.restoring || !index || *index != done_count ||
          *index >= journal.steps.size())
        return fail(unreadable("a step is marked done out of order"));
      const bool drop = journal.steps[*index].kind == JournalStepKind::Drop;
      // Before "complete" only other steps may be marked, after it only drops.
      if (drop != journal.complete)
        return fail(unreadable("a drop is marked done before the rewrite was complete"));
      if (fields[1] == "acted")
        journal.done[*index] = StepOutcome::Acted;
      else if (fields[1] == "idle")
        journal.done[*index] = StepOutcome::Idle;
      else
        return fail(unreadable("a step's outcome is unknown"));
      ++done_count;
    } else if (*word == "complete") {
      // Before "begin" there is no progress to look at.
      bool all = journal.begun;
      for (size_t i = 0; all && i < journal.steps.size(); ++i)
        all = journal.steps[i].kind == JournalStepKind::Drop ||
              journal.done[i] != StepOutcome::Pending;
      if (journal.complete || journal.restoring || !all)
        return fail(unreadable("the rewrite is marked complete before its steps were done"));
      journal.complete = true;
    } else if (*word == "restoring") {
      // A restore and a completion exclude each other: past "complete" no restore may begin, and
      // after "restoring" no step is marked done.
      if (!journal.begun || journal.complete || journal.restoring)
        return fail(unreadable("a restore is recorded out of place"));
      journal.restoring = true;
    } else {  // undone
      auto index = parse_number(fields[0]);
      // The index may equal done_count: a step can have acted before its done record was written.
      // With steps 0 and 1 done, 2 may be undone and 3 may not.
      if (!journal.restoring || !index || *index >= journal.steps.size() || *index > done_count ||
          journal.undone[*index])
        return fail(unreadable("a step is marked undone out of place"));
      journal.undone[*index] = true;
    }
  }
  if (!journal.begun) {
    // Nothing is taken before the step list is whole.
    Journal empty;
    // Only the pid is carried over; steps already read are dropped.
    empty.pid = journal.pid;
    return empty;
  }
  return journal;
}

}  // namespace brackwell
