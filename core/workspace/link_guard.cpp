#include "core/workspace/link_guard.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/derived/derived_dir.h"
#include "core/derived/listing.h"
#include "core/support/text.h"
#include "core/support/tree_walk.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

std::string_view strip_guard_dir(std::string_view dir) {
  while (dir.starts_with("./")) dir.remove_prefix(2);
  while (dir.ends_with('/')) dir.remove_suffix(1);
  return dir;
}

std::string guarded_message(std::string_view rel, std::string_view target) {
  return fmt::format(
      "refused to read the repository: '{}' is a link to {}, outside it, and the derived tree or "
      "a governed file beside it is read through that link (spec 147). It is refused on read as "
      "well as on write, because a verdict read through it would judge content the repository "
      "does not hold; nothing was written. Remove the link or point it inside the repository (a "
      "link there that stays inside is spec 127's to judge, on write)",
      escape_control_characters(rel), escape_control_characters(target));
}

std::string escaping_message(std::string_view rel, std::string_view target) {
  return fmt::format(
      "refused to read the repository: '{}' is a link to {}, outside it (spec 144). A governed "
      "read through it would judge content the repository does not hold; remove the link or "
      "point it inside the repository",
      escape_control_characters(rel), escape_control_characters(target));
}

// The file system gives up on a path after this many links (SYMLOOP_MAX on
// Linux); a chain that long reads nothing, inside or out.
constexpr int kLinkHops = 40;

bool is_plain_segment(std::string_view segment) {
  return !segment.empty() && segment != ".";
}

// The components of path below root, raw and joined with "/"; none when
// path does not begin with root ("." and empty components aside).
std::optional<std::string> raw_path_below(const fs::path& root, const fs::path& path) {
  auto plain = [](const fs::path& part) { return !part.empty() && part != "."; };
  auto at = path.begin();
  for (const fs::path& part : root) {
    if (!plain(part)) continue;
    while (at != path.end() && !plain(*at)) ++at;
    if (at == path.end() || *at != part) return std::nullopt;
    ++at;
  }
  std::string rel;
  for (; at != path.end(); ++at) {
    if (!plain(*at)) continue;
    if (!rel.empty()) rel += '/';
    rel += at->native();
  }
  return rel;
}

}  // namespace

bool link_text_leads_out(std::string_view place, std::string_view text) {
  if (text.starts_with('/')) return true;
  long depth = 0;
  for (std::string_view text_part : {place, text}) {
    for (std::string_view segment : split_pieces(text_part, '/')) {
      if (!is_plain_segment(segment)) continue;
      depth += segment == ".." ? -1 : 1;
      if (depth < 0) return true;
    }
  }
  return false;
}

namespace {

// find_link_out, from `known` down rest: known ("/"-joined, no "..") is a
// directory below root that a walk reached through no link, so its
// components need no second look.
std::optional<LinkOut> find_link_out_below(const fs::path& root, std::string_view known,
                                           std::string_view rest) {
  // Each segment still to walk, with the link whose text it came from (none
  // for rest's own).
  struct Segment {
    std::string text;
    std::optional<size_t> origin;
  };
  std::deque<Segment> pending;
  for (std::string_view segment : split_pieces(rest, '/'))
    if (is_plain_segment(segment)) pending.push_back({std::string(segment), std::nullopt});
  std::vector<LinkOut> links;
  // The directories walked into so far, every link on the way resolved,
  // "/"-joined, and place's length before each of them.
  std::string place;
  std::vector<size_t> ends;
  auto enter = [&](std::string_view name) {
    ends.push_back(place.size());
    if (!place.empty()) place += '/';
    place += name;
  };
  for (std::string_view segment : split_pieces(known, '/'))
    if (is_plain_segment(segment)) enter(segment);
  int hops = 0;
  while (!pending.empty()) {
    Segment segment = std::move(pending.front());
    pending.pop_front();
    if (segment.text == "..") {
      if (!ends.empty()) {
        place.resize(ends.back());
        ends.pop_back();
        continue;
      }
      if (!segment.origin) return std::nullopt;
      LinkOut out = links[*segment.origin];
      out.rel = decode_utf8_lossy(out.rel);
      return out;
    }
    std::string at = place;
    if (!at.empty()) at += '/';
    at += segment.text;
    const fs::path path = root / at;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) {
      enter(segment.text);
      continue;
    }
    if (++hops > kLinkHops) return std::nullopt;
    std::error_code ec;
    std::string target = fs::read_symlink(path, ec).native();
    if (ec) return std::nullopt;
    if (link_text_leads_out(place, target))
      return LinkOut{decode_utf8_lossy(at), std::move(target)};
    const size_t origin = links.size();
    std::vector<std::string_view> segments = split_pieces(target, '/');
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
      if (is_plain_segment(*it)) pending.push_front({std::string(*it), origin});
    links.push_back({std::move(at), std::move(target)});
  }
  return std::nullopt;
}

}  // namespace

std::optional<LinkOut> find_link_out(const fs::path& root, std::string_view rel) {
  return find_link_out_below(root, "", rel);
}

bool leads_outside(const fs::path& root, const fs::path& path) {
  std::optional<std::string> rel = raw_path_below(root, path);
  return !rel || link_text_leads_out("", *rel) || find_link_out(root, *rel).has_value();
}

Result<void> refuse_escaping_link_on_path(const fs::path& root, std::string_view rel) {
  if (auto link = find_link_out(root, rel))
    return fail(CommandError::refused(escaping_message(link->rel, link->target)));
  return {};
}

std::vector<fs::path> glob_repository_files(const fs::path& root, std::string_view pattern) {
  std::vector<fs::path> paths = glob_sorted_paths(root, pattern);
  std::erase_if(paths, [&](const fs::path& path) { return leads_outside(root, path); });
  return paths;
}

std::vector<std::string> collect_link_guard_roots(const LayoutConfig& layout) {
  std::vector<std::string> out;
  for (std::string_view dir :
       {std::string_view(layout.derived_dir), std::string_view(layout.state_dir)}) {
    std::string_view stripped = strip_guard_dir(dir);
    if (stripped.empty() || stripped == ".") continue;
    out.emplace_back(stripped);
  }
  return out;
}

namespace {

// The link out that a walked entry of root starts, if any. The walk entered
// every directory above the entry through no link, so they are not looked
// at again: only the entry and what its link leads to are.
std::optional<LinkOut> link_out_at(const fs::path& root, const WalkEntry& entry) {
  std::optional<std::string> rel = raw_path_below(root, entry.path);
  if (!rel) return std::nullopt;
  const std::string_view raw = *rel;
  const size_t slash = raw.rfind('/');
  if (slash == std::string_view::npos) return find_link_out_below(root, "", raw);
  return find_link_out_below(root, raw.substr(0, slash), raw.substr(slash + 1));
}

}  // namespace

// The directories of one depth are listed side by side on the pool; the
// refusal reported is the one the depth-first walk meets first, whatever the
// thread count.
Result<void> refuse_escaping_links(const Config& config, const fs::path& root, WorkerPool& pool) {
  return refuse_escaping_links(config, root, pool, LinkWalkStops{});
}

Result<void> refuse_escaping_links(const Config& config, const fs::path& root, WorkerPool& pool,
                                   const LinkWalkStops& stops) {
  std::error_code ec;
  const std::set<std::string, std::less<>> gitlinks(stops.gitlinks.begin(), stops.gitlinks.end());
  // A directory below the root that is a repository of its own.
  auto is_nested_repository = [&](const WalkEntry& entry) {
    if (!stops.nested_repositories) return false;
    if (gitlinks.contains(entry.rel)) return true;
    struct stat st;
    return ::lstat((entry.path + "/.git").c_str(), &st) == 0;
  };
  const std::vector<std::string> guard_dirs = collect_link_guard_roots(config.layout);
  const std::vector<std::string>& exclusions = config.index.resolver_exclusions;

  auto is_guarded = [&](std::string_view rel) {
    return std::any_of(guard_dirs.begin(), guard_dirs.end(), [&](const std::string& dir) {
      return dir == rel || (dir.size() > rel.size() && std::string_view(dir).starts_with(rel) &&
                            dir[rel.size()] == '/');
    });
  };
  auto is_guard_dir = [&](std::string_view rel) {
    return std::find(guard_dirs.begin(), guard_dirs.end(), rel) != guard_dirs.end();
  };
  // A directory's own links are judged before anything below it.
  WalkRules rules;
  rules.order = WalkOrder::TakenFirst;
  rules.first_only = true;
  rules.skip_files = true;
  rules.step = [&](const WalkEntry& entry) {
    const bool is_link = entry.type == EntryType::Link;
    if (!is_link && entry.type != EntryType::Directory) return WalkStep::Skip;
    // A link at a guarded directory or above one is judged whatever its name.
    if (!(is_link && is_guarded(entry.rel))) {
      std::string_view name = entry.name();
      if (name == ".git" ||
          std::find(exclusions.begin(), exclusions.end(), name) != exclusions.end())
        return WalkStep::Skip;
    }
    if (is_link) return link_out_at(root, entry) ? WalkStep::Take : WalkStep::Skip;
    return is_guard_dir(entry.rel) || is_nested_repository(entry) ? WalkStep::Skip
                                                                  : WalkStep::Enter;
  };
  std::vector<WalkEntry> refused = walk_tree(root.string(), "", rules, pool);
  if (refused.empty()) return {};
  // The walked link is judged by the chain it starts; the one named is the
  // link in it that leads out.
  const WalkEntry& walked = refused.front();
  std::optional<LinkOut> link = link_out_at(root, walked);
  // Changed since it was judged: it is still the one the walk took.
  if (!link) link = LinkOut{walked.rel, fs::read_symlink(walked.path, ec).native()};
  return fail(CommandError::refused(is_guarded(walked.rel)
                                        ? guarded_message(link->rel, link->target)
                                        : escaping_message(link->rel, link->target)));
}

Result<void> refuse_escaping_links(const Config& config, const fs::path& root) {
  return refuse_escaping_links(config, root, shared_worker_pool());
}

Result<void> refuse_escaping_derived_dir(const Config& config, const fs::path& root) {
  if (auto link = find_link_out(root, strip_guard_dir(config.layout.derived_dir)))
    return fail(CommandError::refused(guarded_message(link->rel, link->target)));
  return {};
}

Result<fs::path> committed_derived_path(const Config& config, const fs::path& root,
                                        std::string_view below) {
  auto derived = derived_dir_path(root, config.layout.derived_dir);
  if (!derived) return fail(std::move(derived.error()));
  if (auto guarded = refuse_escaping_derived_dir(config, root); !guarded)
    return fail(std::move(guarded.error()));
  // The writers refuse a link at any component from the root down (one that
  // stays inside included), so a reader does too: what it would read there is
  // not what a writer put in the derived tree.
  fs::path path = root;
  for (std::string_view part : {std::string_view(config.layout.derived_dir), below}) {
    for (std::string_view segment : split_pieces(part, '/')) {
      if (!is_plain_segment(segment)) continue;
      path /= segment;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) return *derived / fs::path(below);
      if (S_ISLNK(st.st_mode)) return fail(refuse_linked_entry(path));
    }
  }
  return *derived / fs::path(below);
}

}  // namespace brackwell
