/*
 * Turns repository paths and optional line ranges into link targets. SourceLinks::make validates
 * the command line template once and stores it, so href can fill it without reporting errors;
 * without a template the links are relative and lead through the stored way back to the repository
 * root. append_href_html gives the escaped form, with a shortcut for the relative case. The
 * template checks are driven by a UrlTemplateRule, so another URL option can share them and their
 * wording.
 */
#include "report/source_links.h"

#include <fmt/format.h>

#include "report/html_text.h"

namespace brackwell::report {
namespace {

constexpr std::string_view kPlaceholders[] = {"{commit}", "{path}", "{first}", "{last}"};
constexpr std::string_view kNeedsPath[] = {"{path}"};

// Returns the first brace group that is not in known, braces included, such as "{line}". An
// opening brace that is never closed returns the rest of the text, so it is refused as well.
std::optional<std::string_view> unknown_placeholder(std::string_view text,
                                                    std::span<const std::string_view> known) {
  size_t at = 0;
  while ((at = text.find('{', at)) != std::string_view::npos) {
    size_t end = text.find('}', at);
    if (end == std::string_view::npos) return text.substr(at);
    std::string_view name = text.substr(at, end + 1 - at);
    bool found = false;
    for (std::string_view placeholder : known) found = found || name == placeholder;
    if (!found) return name;
    at = end + 1;
  }
  return std::nullopt;
}

// Resumes after the inserted text, so a replacement that contains from is not replaced again. from
// must not be empty, or it would match at every position without end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// "{a}, {b} and {c}"
std::string listed(std::span<const std::string_view> names, std::string_view last_word) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? fmt::format(" {} ", last_word) : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::optional<CommandError> url_template_fault(std::string_view text, const UrlTemplateRule& rule) {
  auto refuse = [&](std::string_view why) {
    return CommandError::usage(fmt::format("{} '{}' {}", rule.option, text, why));
  };
  if (!text.starts_with("https://") && !text.starts_with("http://"))
    return refuse(fmt::format("is not an https:// or http:// URL; {}", rule.scheme_hint));
  bool names_one = false;
  // One of the needed placeholders is enough; an empty needs would refuse every template.
  for (std::string_view needed : rule.needs)
    names_one = names_one || text.find(needed) != std::string_view::npos;
  if (!names_one)
    return refuse(fmt::format("names no {}; {}", listed(rule.needs, "or"), rule.needs_why));
  if (auto unknown = unknown_placeholder(text, rule.placeholders))
    return refuse(fmt::format("has the placeholder '{}'; only {} {} filled", *unknown,
                              listed(rule.placeholders, "and"),
                              rule.placeholders.size() == 1 ? "is" : "are"));
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // count as a control character.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == '\\')
      return refuse("holds a space, quote, angle bracket, backslash or control character");
  return std::nullopt;
}

Result<SourceLinks> SourceLinks::make(const std::optional<std::string>& url_template,
                                      std::string commit, std::string repo_from_site) {
  SourceLinks links;
  links.commit_ = std::move(commit);
  links.repo_from_site_ = std::move(repo_from_site);
  append_html_text(links.repo_from_site_html_, links.repo_from_site_);
  // Without a template an empty commit is accepted, as relative links do not use it.
  if (!url_template) return links;
  const std::string& text = *url_template;
  const UrlTemplateRule rule{.option = "--source-url",
                             .placeholders = kPlaceholders,
                             .needs = kNeedsPath,
                             .needs_why = "the template must say where a file goes",
                             .scheme_hint = "give the forge's file URL template"};
  if (auto fault = url_template_fault(text, rule)) return fail(std::move(*fault));
  if (text.find("{commit}") != std::string::npos && links.commit_.empty())
    return fail(CommandError::usage(fmt::format(
        "--source-url '{}' names {{commit}}, and the repository has no commit to fill it with",
        text)));
  links.template_ = text;
  return links;
}

// Line numbers take part only with a template; a relative link names the file alone.
void SourceLinks::append_href_html(std::string& out, int depth, std::string_view path,
                                   std::optional<uint64_t> first,
                                   std::optional<uint64_t> last) const {
  if (template_) {
    append_html_text(out, href(depth, path, first, last));
    return;
  }
  // Each piece escaped on its own: the root ends in '/' and the encoded
  // path is plain ASCII, so no character straddles two pieces.
  for (int i = 0; i < depth; ++i) out += "../";
  out += repo_from_site_html_;
  append_url_path(out, path);
}

std::string SourceLinks::href(int depth, std::string_view path, std::optional<uint64_t> first,
                              std::optional<uint64_t> last) const {
  if (!template_) return site_link(depth, repo_from_site_ + url_path(path));
  std::string url = *template_;
  if (!first) {
    // A claim without lines links to the file: the template's fragment,
    // which carries the line placeholders, is left out.
    size_t hash = url.find('#');
    // A fragment such as #L{first}-L{last} is cut, but one without {first} stays.
    if (hash != std::string::npos && url.find("{first}", hash) != std::string::npos)
      url.resize(hash);
  }
  replace_all(url, "{commit}", commit_);
  replace_all(url, "{path}", url_path(path));
  replace_all(url, "{first}", first ? fmt::format("{}", *first) : "");
  // A single line closes its own range: first 12 without last gives 12 for both. With neither,
  // {last} becomes 0 and {first} the empty text, wherever they stand outside a cut fragment.
  replace_all(url, "{last}", fmt::format("{}", last ? *last : first.value_or(0)));
  return url;
}

}  // namespace brackwell::report
