// One spec text through all that a compilation does with it alone: the
// frontmatter split, the frontmatter reader, the body outline and the
// per-spec checks. The block read from its flat document (what compiling
// does) must read as it does loaded as a value. A text that parses then
// becomes a record and a shard, whose canonical text must be the bytes of
// its value tree and read back as the same shard.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/compile/body_outline.h"
#include "core/compile/compiler.h"
#include "core/compile/declaration_checks.h"
#include "core/compile/frontmatter_checks.h"
#include "core/compile/heading_counts.h"
#include "core/config/config.h"
#include "core/records/shard.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/markdown.h"
#include "core/support/json_write.h"
#include "core/support/utf8.h"
#include "core/support/yaml_loader.h"

namespace {

using namespace brackwell;

const Config& config() {
  static const Config config = [] {
    Config c;
    c.frontmatter.extra_known_keys = {"team", "free"};
    c.domains.allowed = {"core"};
    return c;
  }();
  return config;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// The slug as its definition reads: each kept character, a '-' for each
// run of others, then no '-' at either end.
std::string defined_slug(std::string_view title) {
  std::string slug;
  for (char c : title) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
      slug.push_back(c);
    else if (c >= 'A' && c <= 'Z')
      slug.push_back(static_cast<char>(c - 'A' + 'a'));
    else if (slug.empty() || slug.back() != '-')
      slug.push_back('-');
  }
  const size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The compiler refuses a file that is not UTF-8 before it parses it.
  if (!is_valid_utf8(text)) return 0;
  const std::string spec_path = "specs/001-a/spec.md";

  // The split in place and the copying split agree.
  auto parts = locate_frontmatter(text);
  auto split = split_frontmatter(text);
  check(parts.has_value() == split.has_value());
  if (split) check(with_lf_line_ends(parts->body) == split->body);

  if (parts) {
    const std::string block = with_lf_line_ends(parts->block);
    Value value;
    YamlDocument document;
    const bool loaded = load_yaml(block, value).ok();
    check(loaded == load_yaml_document(block, document).ok());
    if (loaded && value.is_mapping()) {
      auto from_value = read_frontmatter_in_yaml(value);
      auto from_document = read_frontmatter_in_yaml(document);
      check(from_value.ok() == from_document.ok());
      check(from_value.ok() ? *from_value == *from_document
                            : from_value.error() == from_document.error());
      // The claims read alone never refuse a block the whole read accepts,
      // and agree with it on every field they read.
      auto claims = read_frontmatter_claims_in_yaml(document);
      if (from_document.ok()) {
        check(claims.ok());
        const Frontmatter& whole = *from_document;
        check(claims->id == whole.id && claims->status == whole.status &&
              claims->implementation == whole.implementation &&
              claims->amendment_record == whole.amendment_record &&
              claims->establishes == whole.establishes && claims->extends == whole.extends &&
              claims->refines == whole.refines && claims->supersedes == whole.supersedes &&
              claims->amends == whole.amends && claims->co_authority == whole.co_authority &&
              claims->constrains == whole.constrains && claims->traceability == whole.traceability);
      }
    }
  }

  std::string_view body_part;
  auto frontmatter = parse_frontmatter(text, config().frontmatter.extra_known_keys, body_part);
  // A spec that parses whole is read whole for its claims too.
  std::optional<Frontmatter> claims =
      parse_frontmatter_claims(text, config().frontmatter.extra_known_keys);
  if (frontmatter) check(claims && *claims == *frontmatter);
  if (!frontmatter) {
    Violation v = frontmatter_violation(frontmatter.error(), spec_path);
    check((v.code == "V-002" || v.code == "V-013") && !v.message.empty());
    return 0;
  }
  const std::string body = with_lf_line_ends(body_part);
  BodyOutline outline = outline_spec_body(spec_path, body);
  check(outline.headings == collect_heading_titles(body));
  for (std::string_view title : outline.headings)
    check(slugify_heading(title) == defined_slug(title));
  check(count_title_anchors(outline.headings) == count_heading_anchors(body));
  {
    // The one-scan digests against their definition: the first section of
    // each anchor, hashed over its text.
    std::map<std::string, std::string> digests;
    for (auto& [anchor, section] : markdown_section_texts(body))
      if (!anchor.empty() && !digests.contains(anchor))
        digests[anchor] = digest_one_file(spec_path + "#" + anchor, section);
    check(outline.section_digests == digests);
  }

  KnownIds known = {frontmatter->id, "002-b"};
  std::vector<Violation> violations;
  check_spec_frontmatter(config(), "001-a", spec_path, *frontmatter, known, violations);
  check_declarations({frontmatter->id, spec_path, body, &outline.headings}, *frontmatter,
                     violations);
  for (const Violation& v : violations) check(v.code.starts_with("V-") && v.path == spec_path);

  RegistrySpecShard shard;
  shard.spec_version = std::string(kRegistrySpecVersion);
  shard.shard_hash = digest_one_file(spec_path, text);
  shard.record = build_spec_record(std::move(*frontmatter), spec_path, body);
  for (const Violation& v : violations)
    if (is_local_violation(shard.record, v)) shard.local_violations.push_back(v);
  check(shard.record.section_digests == outline.section_digests);

  auto direct = render_registry_spec_shard(shard);
  auto tree = render_pretty_json(serialize_registry_spec_shard(shard));
  check(direct.has_value() == tree.has_value());
  if (!direct) {
    check(direct.error().message() == tree.error().message());
    return 0;
  }
  check(*direct == *tree);
  auto read = read_registry_spec_shard(*direct);
  check(read.ok());
  check(render_registry_spec_shard(*read).value() == *direct);
  return 0;
}
