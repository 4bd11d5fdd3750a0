/*
 * Holds the table of finding codes and turns it into the forms a report or a documentation page
 * needs. One constant array, sorted by code, gives each code its severity, summary, meaning and
 * remedy; a lookup searches it and hands back a copy. A second small table groups the codes by
 * prefix, and the page is rendered from both. Nothing here changes at run time, so the functions
 * need no set-up and no order of calls. The rule texts are Markdown, so a place that wants plain
 * text has to strip them first.
 */
#include "report/sarif_rules.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace brackwell::report {
namespace {

// A severity is set entry by entry in the table and cannot be read off the code's letter: among
// the lint rules L-006 carries E while L-001 carries W, and among the validation rules V-010
// carries W while V-001 carries E.
constexpr Severity E = Severity::Error;
// The generated page tells its readers that a warning fails a verb only under --fail-on-warn.
// Changing an entry between W and E therefore changes what the page says about that code, not just
// the word printed beside it.
constexpr Severity W = Severity::Warning;
// Carried by L-005 and L-009, which the page describes as failing a verb only under
// --fail-on-info. It has nothing to do with the I- codes: those are index errors and carry E.
constexpr Severity I = Severity::Info;

// Sorted by code, so that a lookup is a binary search.
constexpr std::array kRules = {
    RuleDescription{
        "C-001", E,
        "A changed file came without an authoring edit to the spec.md of any spec that owns it.",
        "`couple` found a changed path that one or more specs own (by a file, directory, crate, "
        "module, section or symbol claim) while the change edits none of those specs' `spec.md`. "
        "The finding names the owners; an edit to another file of the spec's directory does not "
        "count.",
        "Edit the owning spec's `spec.md` when the change is that spec's work; or declare an "
        "`extends` edge in your own spec naming the owner and the unit you touched; or, for a "
        "change the spec already covers, add a `Spec-Drift-Waiver: <reason>` line to the pull "
        "request's text (see docs/waivers.md)."},
    RuleDescription{
        "C-002", E,
        "A governed file is claimed by no specific spec while [coupling] require_ownership is on.",
        "With `[coupling] require_ownership` on, every governed file must be claimed by a spec of "
        "its own. This one is claimed by none, or only by the package floor of the package that "
        "holds it.",
        "Claim the file (or its directory, module or symbols) in the `establishes` of the spec "
        "that answers for it, run `brackwell compile` and `brackwell index`, and commit the "
        "result; or narrow `[coverage] governed_scope` if the file is not meant to be governed."},
    RuleDescription{
        "I-001", E, "A Cargo manifest cannot be parsed.",
        "Package discovery read the `Cargo.toml` of a workspace member that is not valid TOML, "
        "so its package is unknown to the index. A manifest with no `[package]` name is no "
        "package and raises nothing.",
        "Fix the manifest named in the finding, then run `brackwell index` again."},
    RuleDescription{
        "I-002", E, "A package.json manifest cannot be parsed.",
        "Package discovery read a `package.json` that a workspace pattern names and that cannot "
        "be read as UTF-8, is not a JSON object, or has no `name` text, so its package is "
        "unknown to the index.",
        "Fix the manifest named in the finding, then run `brackwell index` again."},
    RuleDescription{
        "I-003", E, "A crate unit matches no discovered package.",
        "A spec claims a crate whose name matches no discovered Cargo or npm package, with `-` "
        "and `_` counted the same; the spec is neither in flight nor claiming the crate as "
        "planned.",
        "Correct the crate name in the spec's frontmatter, add the package to the workspace "
        "manifest, or mark the claim `planned: true` while the crate does not exist yet."},
    RuleDescription{
        "I-004", E, "A file unit names a file that does not exist.",
        "A spec claims a file path that does not exist in the working tree.",
        "Correct the path, restore the file, or drop the claim; a file that is still to be "
        "written is claimed with `planned: true`. Where the file moved, claim its new path and "
        "declare the move."},
    RuleDescription{
        "I-005", E, "A symbol unit does not resolve to a symbol.",
        "A spec claims a Rust or TypeScript symbol that the symbol tables do not know, or cannot "
        "resolve (the message says when it is unsupported or unknown).",
        "Correct the symbol's path (crate or package, modules, then the item), or mark the claim "
        "`planned: true` until the symbol is written; `brackwell index diagnostics` lists every "
        "such claim."},
    RuleDescription{
        "I-006", E, "A section unit is not found in its file.",
        "A spec claims a section of a governed file by its anchor, and the file is missing, not "
        "UTF-8, or has no section with that anchor.",
        "Correct the anchor (the heading's slug) or the file, or restore the heading; a section "
        "still to be written is claimed with `planned: true`."},
    RuleDescription{
        "I-007", E, "A directory unit does not name a directory.",
        "A spec claims a directory path that is missing or names a file.",
        "Correct the path, claim a file unit for a file, or mark the claim `planned: true` while "
        "the directory does not exist yet."},
    RuleDescription{
        "I-008", E, "A module unit does not resolve.",
        "A spec claims a Rust or TypeScript module that the symbol tables do not know.",
        "Correct the module's path, or mark the claim `planned: true` until the module exists."},
    RuleDescription{
        "L-001", W, "A live spec declares no ownership edge: it claims no territory.",
        "A draft or approved spec that is not deferred or retroactive has empty `establishes`, "
        "`extends`, `refines`, `supersedes`, `amends`, `co_authority` and `constrains` lists, so "
        "no change can ever need it.",
        "Claim the code the spec governs, or mark it `implementation: deferred`, or retire it if "
        "it governs nothing."},
    RuleDescription{"L-002", W, "A spec has no domain while [domains] allowed lists some.",
                    "The configuration lists allowed domains, and the spec sets no `domain`.",
                    "Add a `domain` from `[domains] allowed` to the spec's frontmatter."},
    RuleDescription{"L-003", W, "A spec has no kind while [kind] allowed lists some.",
                    "The configuration lists allowed kinds, and the spec sets no `kind`.",
                    "Add a `kind` from `[kind] allowed` to the spec's frontmatter."},
    RuleDescription{
        "L-004", W, "A spec references a spec id that was not compiled.",
        "A `supersedes`, `amends`, `extends`, `refines`, `co_authority` or `constrains` entry "
        "names a spec id that no compiled spec has (an `amends` entry is not rewritten from a "
        "bare ordinal).",
        "Name the spec by its full id, or fix the id; a spec whose frontmatter does not parse is "
        "not compiled, so fix that first."},
    RuleDescription{
        "L-005", I, "A spec has no section headings in its body.",
        "The spec's body has no heading, so no section of it can be cited, pinned or amended.",
        "Give the body headings for its parts."},
    RuleDescription{
        "L-006", E, "A spec claims a path inside the ungoverned state directory.",
        "A claimed file, directory or section lies inside `[layout] state_dir`, which the ledger "
        "never governs.",
        "Move the file out of the state directory, or stop claiming it."},
    RuleDescription{
        "L-007", E, "A depends_on entry does not name a lower ordinal than the spec's own.",
        "With `[lint] require_ordinal_monotonic_depends_on` on, a spec depends on a spec whose "
        "ordinal is not lower than its own: a dependency points backward in filing order.",
        "Depend only on earlier specs: reverse the edge, or drop it."},
    RuleDescription{
        "L-008", W, "A claimed file is in no content hash, so its edits stale no shard.",
        "A spec claims a whole file that no content hash of the index covers, so the file can "
        "change without the committed index going stale.",
        "Claim a section or symbol unit of the file, which is hashed through its span; or add a "
        "covering glob to `[index] extra_hashed_inputs` (right for a few governance files); or "
        "allow it in `[lint] unwitnessed_allowed`."},
    RuleDescription{
        "L-009", I, "A heading's anchor looks like a defects entry but is not the defects anchor.",
        "A heading's anchor ends in `defect` or `defects`, or holds `known-defect-` or "
        "`known-defects-`, without being the `known-defects` anchor, so a reader looking for the "
        "spec's known defects will not find it.",
        "Title the section `Known defects`, or rename the heading if it is something else."},
    RuleDescription{
        "L-010", W, "A hashed-input or slice glob ends in /** and so matches directories only.",
        "A pattern of `[index] extra_hashed_inputs` or `[index.slices]` ends in `/**`, which "
        "matches directories only, so it adds no bytes to any content hash.",
        "Write the pattern as `PATTERN/*` (the finding names it) to match the files below it."},
    RuleDescription{
        "L-011", E, "A spec is implementation: complete while one of its claimed units is planned.",
        "The spec says its implementation is complete while a unit it claims is still marked "
        "planned: one of the two is wrong.",
        "Drop the `planned` flag once the unit is written, or the completion while it is not."},
    RuleDescription{
        "L-012", W, "A unit marked planned already resolves in the committed index.",
        "A claimed unit is marked planned and resolves in the committed index, so it exists.",
        "Drop the `planned` flag; the claim is the same either way."},
    RuleDescription{
        "L-013", W, "A spec's title heading names another ordinal than its id.",
        "The spec's first `NNN:` heading names another three-digit ordinal than its id: the "
        "directory and the heading disagree.",
        "Correct the heading, or the id and directory, so that both name the same ordinal."},
    RuleDescription{
        "L-014", W, "A spec declares a conflict whose resolution is unresolved.",
        "A `conflicts` item has the resolution `unresolved`.",
        "Settle the conflict (`deliberate` or `pending`, with `settled_by` where it applies), or "
        "remove it once it no longer holds."},
    RuleDescription{"L-015", W, "A declared move's target path does not exist.",
                    "A `moves` item names a target path that does not exist in the working tree.",
                    "Correct the target, or make the move the declaration describes."},
    RuleDescription{"L-016", W, "A declared removal's source path still exists.",
                    "A `removed` move names a path that still exists.",
                    "Remove the path, or drop the declaration."},
    RuleDescription{
        "L-017", W, "An amends_sections entry names no section of the amended specs.",
        "An `amends_sections` entry is neither the number nor the anchor of a heading of any "
        "spec the spec `amends`.",
        "Name the section by its number (as `3.2`) or its anchor, and list the amended spec in "
        "`amends`."},
    RuleDescription{
        "L-018", W, "A unit is established by more than one live spec.",
        "Two or more draft or approved specs establish the same unit; every finding names all "
        "of them.",
        "Keep one owner: a spec that takes a unit over declares a partial `supersedes` naming "
        "the other spec and the unit; a genuinely shared unit uses `co_authority`."},
    RuleDescription{
        "R-001", E,
        "A verification command runs verify on a spec whose verification is already running.",
        "A `## Verification` command of the spec runs `brackwell verify` on a spec whose "
        "verification is already running (`BRACKWELL_VERIFY_STACK`), which would recurse "
        "without end.",
        "Remove the recursive command from the spec's `## Verification` block; verify each spec "
        "once."},
    RuleDescription{"S-001", E, "A mutable or shared path of a scope is owned by no spec.",
                    "A path the scope document declares mutable or shared is owned by no spec.",
                    "Claim the path in a spec, or take it out of the scope."},
    RuleDescription{
        "S-002", E, "A mutable path of a scope is owned by a spec other than the scope's own.",
        "A path the scope declares mutable is owned by other specs than the scope's own.",
        "Declare the path shared `with` its other owners, or leave it out of the scope."},
    RuleDescription{
        "S-003", E,
        "A shared path of a scope is owned by other specs than the ones its with names.",
        "A shared path's other owners differ from the specs its `with` names.",
        "List exactly the path's other owners in `with`."},
    RuleDescription{"V-001", E, "A spec's directory name differs from its id.",
                    "The spec's frontmatter `id` is not the name of the directory holding it.",
                    "Rename the directory or correct the `id` so that both are the same."},
    RuleDescription{
        "V-002", E, "A spec's frontmatter does not parse.",
        "The YAML block between the two `---` lines is malformed or does not read as a "
        "frontmatter; the spec is not compiled at all.",
        "Fix the frontmatter at the place the message names; docs/spec-document.md lists the "
        "keys."},
    RuleDescription{"V-003", E, "Two specs share one id.",
                    "Two or more spec documents declare the same `id`.",
                    "Give each spec its own id, and its directory the same name."},
    RuleDescription{"V-004", E, "Two spec ids share one numeric prefix.",
                    "Two specs' ids begin with the same run of digits (their ordinal), so a bare "
                    "ordinal reference to either is ambiguous.",
                    "Renumber one of them to a free ordinal."},
    RuleDescription{"V-005", E, "A spec's domain is not among [domains] allowed.",
                    "The spec's `domain` is not one of `[domains] allowed`.",
                    "Use an allowed domain, or add it to `[domains] allowed`."},
    RuleDescription{"V-006", E, "A spec's kind is not among [kind] allowed.",
                    "The spec's `kind` is not one of `[kind] allowed`.",
                    "Use an allowed kind, or add it to `[kind] allowed`."},
    RuleDescription{"V-007", E,
                    "A spec declares more undeclared extra frontmatter keys than allowed.",
                    "The frontmatter holds more than eight keys that the system does not know and "
                    "`[frontmatter] extra_known_keys` does not declare.",
                    "Remove the stray keys, or declare them in `[frontmatter] extra_known_keys`."},
    RuleDescription{
        "V-008", E, "A superseded status and superseded_by disagree.",
        "A spec with status `superseded` names no `superseded_by`, or names one that does not "
        "resolve to a spec of the corpus.",
        "Name the successor spec's id in `superseded_by`."},
    RuleDescription{"V-009", E, "A retired spec gives no retirement rationale.",
                    "A spec with status `retired` has no `retirement_rationale`.",
                    "Say why it was retired in `retirement_rationale`."},
    RuleDescription{"V-010", W, "A depends_on entry names no compiled spec.",
                    "A `depends_on` entry resolves to no spec id of the corpus.",
                    "Name the dependency by its full id or its ordinal, or drop the entry."},
    RuleDescription{
        "V-011", E, "A constrains item names neither a unit nor target specs.",
        "A `constrains` item has neither a `unit` nor any `target_specs`, so it constrains "
        "nothing.",
        "Give the item the unit or the specs it constrains, or remove it."},
    RuleDescription{
        "V-012", E, "A spec id does not have the shape NNN-words.",
        "The `id` is not three digits, a hyphen, and runs of lowercase letters and digits joined "
        "by single hyphens.",
        "Rename the spec (and its directory) to the shape `049-compile-one-spec`."},
    RuleDescription{
        "V-013", E, "A declared extra frontmatter key holds a value of the wrong kind.",
        "A key declared in `[frontmatter] extra_known_keys` carries a YAML value that cannot be "
        "represented; the spec is not compiled.",
        "Give the key a plain value (text, number, boolean, list or map)."},
    RuleDescription{"V-014", E, "The depends_on edges of the corpus form a cycle.",
                    "Following `depends_on` from spec to spec comes back to where it started; "
                    "the message names the cycle.",
                    "Break the cycle by dropping one of its edges."},
    RuleDescription{
        "V-015", E, "A unit is planned by more than one spec.",
        "Two or more specs claim the same unit as planned, and it is not a unit they declare "
        "`co_authority` over.",
        "Leave the plan with one spec; declare `co_authority` if the claim is genuinely shared."},
    RuleDescription{"V-016", E, "A planned unit is already owned by another spec.",
                    "A spec plans a unit that another spec already owns.",
                    "Declare an `extends` edge naming the owning spec and the unit instead."},
    RuleDescription{"V-017", E, "A spec extends a unit that is only planned.",
                    "A spec extends a unit that its owner has only planned: there is nothing to "
                    "extend until it is written.",
                    "Wait until the unit is written, or plan the work in the owning spec."},
    RuleDescription{
        "V-018", E, "An amends_verification entry is not among the spec's amends.",
        "A draft or approved spec replaces the `## Verification` block of a spec it does not "
        "list in `amends`.",
        "Add that spec to `amends`, or drop the `amends_verification` entry."},
    RuleDescription{
        "V-019", E, "Two specs replace the verification block of the same spec.",
        "Two draft or approved specs both replace the `## Verification` block of one spec of "
        "the corpus; only one may hold another's acceptance.",
        "Leave the replacement with one of them."},
    RuleDescription{
        "V-020", E, "The replacements of verification blocks form a cycle.",
        "A chain of `amends_verification` comes back to where it started, so it resolves to no "
        "block.",
        "Break the chain by dropping one of its entries."},
    RuleDescription{
        "V-021", E, "An obligation id is malformed or repeated.",
        "An obligation id is not letters, digits and single hyphens starting with a letter, or "
        "is declared twice in the spec (a withdrawn obligation keeps its id).",
        "Give the obligation a well-formed id of its own; never reuse a withdrawn one."},
    RuleDescription{"V-022", E, "An obligation's anchor names no heading, or more than one.",
                    "The obligation's `anchor` matches no heading of the spec's body, or several.",
                    "Point the anchor at one heading, or make the headings' anchors distinct."},
    RuleDescription{
        "V-023", E, "An obligation's inputs do not fit its kind.",
        "A verification obligation declares no inputs, or an obligation of another kind declares "
        "some.",
        "Declare the evidence of a verification obligation in its inputs; remove inputs from any "
        "other kind."},
    RuleDescription{"V-024", E, "An obligation has empty text.", "An obligation says nothing.",
                    "Write what the obligation requires."},
    RuleDescription{"V-025", E, "An impact or conflict names no qualified obligation reference.",
                    "An `impacts` or `conflicts` item's obligation is not of the form "
                    "`<spec-id>#<obligation-id>`.",
                    "Qualify the reference with the spec's id."},
    RuleDescription{
        "V-026", E, "An impact's successor does not fit its nature.",
        "A `supersedes` impact names no successor, or one that is withdrawn or that the spec "
        "itself does not declare; or an impact of another nature names a successor.",
        "Give a `supersedes` impact a live obligation of the same spec as its successor; remove "
        "`successor` from any other nature."},
    RuleDescription{"V-027", E, "A conflict has an empty reason.",
                    "A `conflicts` item's reason says nothing.",
                    "Say why the obligations conflict."},
    RuleDescription{"V-028", E, "An impact or conflict target does not resolve.",
                    "An impact's or conflict's obligation reference names a spec the corpus "
                    "does not have, or an obligation its spec does not declare.",
                    "Correct the spec or obligation id of the reference, or declare the "
                    "obligation in that spec."},
    RuleDescription{
        "V-029", E, "An impact or conflict targets an obligation of its own spec.",
        "An impact's or conflict's obligation reference names an obligation of the very spec "
        "that declares it; within one spec, an obligation is withdrawn or superseded by its "
        "tombstone (`withdrawn: true`), not by an impact.",
        "Point the impact or conflict at another spec's obligation, or mark the obligation of "
        "this spec `withdrawn: true`."},
    RuleDescription{"V-030", E, "A spec names one target twice in its impacts or conflicts.",
                    "The same obligation is the target of two impacts or two conflicts of one "
                    "spec.",
                    "Merge the two items into one."},
    RuleDescription{"V-031", E, "A conflict's settled_by does not fit its resolution.",
                    "A `pending` conflict names no `settled_by`, a conflict of another "
                    "resolution names one, or the spec it names does not exist.",
                    "Give `settled_by` to a `pending` conflict only, naming the spec that will "
                    "settle it."},
    RuleDescription{
        "V-032", E, "An interface reference names a malformed corpus.",
        "An `interface_references` item's corpus is not lowercase letters, digits, `.`, `_` and "
        "`-` starting with a letter or digit.",
        "Correct the corpus name."},
    RuleDescription{
        "V-033", E, "An interface reference names a malformed or short spec id.",
        "An interface reference names its spec by an ordinal or a malformed id; a short id "
        "cannot be resolved against another corpus.",
        "Name the cited spec by its full id."},
    RuleDescription{"V-034", E, "An interface reference's digest is malformed.",
                    "The reference's `digest` is not `sha256:` and 64 lowercase hex digits.",
                    "Copy the digest the other corpus publishes for the spec."},
    RuleDescription{"V-035", E, "An interface reference's section digest is malformed.",
                    "A pinned section's digest is not `sha256:` and 64 lowercase hex digits.",
                    "Copy the section digest the other corpus publishes (`brackwell interface "
                    "verify` reports it)."},
    RuleDescription{"V-036", E, "An interface reference's obtained date is malformed.",
                    "The reference's `obtained` is not a date `YYYY-MM-DD`.",
                    "Write the day the digest was obtained as `YYYY-MM-DD`."},
    RuleDescription{"V-037", E, "An interface reference pins one anchor twice.",
                    "One interface reference lists the same section anchor twice.",
                    "Pin each anchor once."},
    RuleDescription{"V-038", E, "A spec declares two interface references to one corpus and spec.",
                    "The spec declares two interface references for one (corpus, spec) pair.",
                    "Merge them into one reference that pins every section."},
    RuleDescription{"V-039", E, "A spec's intent has an empty goal or non-goal.",
                    "An `intent` goal or non-goal says nothing.",
                    "Write the goal, or drop it: the key is optional."},
    RuleDescription{
        "V-040", E, "A declared move is malformed for its kind.",
        "A `moves` item does not have the sources and targets its kind needs (a relocation one "
        "of each, a split one source and several targets, a merge several sources and one "
        "target, a removal one source and `to: null`), names a path that is not a plain "
        "relative path of the repository, names one path on both sides, or declares "
        "`answered_by` on a kind other than a removal.",
        "Give the move the paths its kind takes, each relative inside the repository, and "
        "`answered_by` only on a removal; docs/spec-document.md shows each."},
    RuleDescription{"V-041", W, "A removal's answered_by names no existing spec.",
                    "A move's `answered_by` names a spec the corpus does not have.",
                    "Name the spec that answers for the removed path, by its id."},
    RuleDescription{
        "V-042", E, "A relocation's receiving section is missing or ambiguous.",
        "A `relocates` item names no section (its `from` is empty), or its receiving section "
        "(its `to`, else its `from`) matches no heading of the spec's body, or several.",
        "Point it at one heading of this spec."},
    RuleDescription{"V-043", E, "A relocation's source names no other existing spec.",
                    "A `relocates` item's source spec is the spec itself or not in the corpus.",
                    "Name the spec the section came from."},
    RuleDescription{
        "V-044", E, "A traceability declaration is malformed.",
        "A `traceability` item has a malformed or repeated id, an unqualified obligation, or a "
        "target that does not fit its kind.",
        "Correct the declaration as the message says; docs/spec-document.md shows the forms."},
    RuleDescription{
        "V-045", E, "A traceability source is withdrawn or does not resolve.",
        "A `traceability` item's source names no single obligation of the corpus, or an "
        "obligation that is withdrawn while the relation is not.",
        "Point the relation at a live obligation, or withdraw the relation too."},
    RuleDescription{
        "V-046", E, "A relation is repeated under another id.",
        "A `traceability` item repeats the obligation, relation and target of another one of "
        "the spec under a different id.",
        "Keep one of the two declarations."},
    RuleDescription{
        "W-001", W, "An owning claim of a spec in flight does not resolve yet.",
        "A claim of a draft, pending or in-progress spec does not resolve; the message says "
        "which kind of unit failed and why. It turns into that kind's error once the spec is "
        "complete or approved without work in progress.",
        "Write the unit, correct the claim, or mark it `planned: true` while it is still to be "
        "written."},
    RuleDescription{"W-002", W, "A claim without ownership does not resolve.",
                    "A unit named in `references` (a claim that owns nothing) does not resolve.",
                    "Correct or drop the reference."},
    RuleDescription{
        "W-003", W,
        "A claimed module's or symbol's source cannot be followed, so the claim covers a "
        "directory.",
        "A claimed Rust module is read through a `#[path]` that is not a literal, is absolute "
        "or leaves the repository, or a claimed module or symbol holds an `include!` that "
        "cannot be followed, so its source cannot be known: the claim also covers the whole "
        "directory the message names.",
        "Give the module a literal `#[path]` inside the repository, or claim the crate (or "
        "directory) on purpose if that is what the spec governs."},
    RuleDescription{
        "registry-stale", E, "The committed registry does not match the spec corpus.",
        "`compile --check` compiled the corpus in memory and its registry shards differ from "
        "the committed ones (the result names the expected and the actual content hash).",
        "Run `brackwell compile` and commit the files it wrote under the derived directory."},
};

// Checks the order at compile time, because describe_rule's binary search needs it: an entry put
// in the wrong place stops the build instead of making some code impossible to find. The order is
// that of bytes, where capitals come before small letters, so registry-stale belongs after W-003
// and not beside R-001. std::is_sorted lets equal neighbours pass, so keeping each code to one
// entry is left to whoever edits the table.
static_assert(std::is_sorted(kRules.begin(), kRules.end(),
                             [](const RuleDescription& a, const RuleDescription& b) {
                               // Must be the order describe_rule searches by. Codes compare
                               // character by character from the left, so the leading zeros
                               // matter: L-009 comes before L-010 at the fourth character, but a
                               // code written L-10 would sort after L-018.
                               return a.code < b.code;
                             }));

// One section of the generated page. It holds no list of its rules: render_rules_markdown finds
// them by prefix, so a new rule in an existing family needs an entry in kRules alone, while a new
// kind of code also needs an entry in kFamilies to be printed.
struct Family {
  // Compared with the start of a code, case and hyphen included. That keeps R- from taking
  // registry-stale, whose first letter is small. No prefix may be the beginning of another, or a
  // rule would be printed in both sections.
  std::string_view prefix;
  // Printed as a second-level heading just as it stands. The prefix shown in brackets is plain
  // text, so it has to be kept in step with the prefix field by hand.
  std::string_view title;
  // Completes a sentence that render_rules_markdown opens with the words "Raised by". It has to
  // read on from there and bring its own full stop, since the format adds none after it.
  std::string_view raised_by;
};

// The order here is the order of the page's sections. It follows that of kRules, but nothing
// checks this and no lookup depends on it. A code that starts with none of these prefixes is still
// found by describe_rule and listed by all_rules, yet appears nowhere on the page.
constexpr Family kFamilies[] = {
    {"C-", "Coupling (C-)", "`couple`: a change between two revisions and the specs that own it."},
    {"I-", "Index errors (I-)",
     "`index`, `index check`, `check` and the gates: a package or a claimed unit that cannot be "
     "read or resolved."},
    {"L-", "Lint (L-)", "`lint`: corpus habits that are legal but worth a person's attention."},
    {"R-", "Verification (R-)", "`verify`: running a spec's declared acceptance commands."},
    {"S-", "Scope (S-)", "`scope evaluate`: the paths a scope document declares."},
    {"V-", "Validation (V-)",
     "`compile`, `compile --check`, `compile --spec` and every verb that loads the registry."},
    {"W-", "Index warnings (W-)",
     "`index` and the gates: a claim that does not resolve, or resolves wider than written, "
     "without failing the index."},
    {"registry-", "Freshness", "`compile --check`, as a SARIF log shows it."},
};

}  // namespace

// Gives the whole table in code order, as the static_assert holds it, so a caller may search it or
// number the entries by position. A position is no lasting id, though: a C-003 added to the table
// would move I-001 from index 2 to index 3.
std::span<const RuleDescription> all_rules() {
  // The array turns into a span without an entry being copied. The span points into kRules, which
  // lives as long as the program, so a caller may keep it; the elements are const.
  return kRules;
}

// Looks a code up by its exact spelling and gives nothing when the table has no such entry, so a
// caller must be ready for an unknown code. Case counts: c-001 is not found, so what rule_anchor
// returns cannot in general be used to look the rule up again.
std::optional<RuleDescription> describe_rule(std::string_view code) {
  // Halves the range at each step until it reaches the first entry whose code is not below the one
  // asked for. lower_bound calls the comparison with an entry first and the searched value second,
  // so the two parameter types differ and no RuleDescription has to be built just to search.
  auto found = std::lower_bound(
      kRules.begin(), kRules.end(), code,
      [](const RuleDescription& rule, std::string_view c) { return rule.code < c; });
  // Landing on an entry is not yet a match. For C-003 the search passes C-001 and C-002 and stops
  // at I-001, whose code differs; for an empty code it stops at C-001. A code that sorts after
  // registry-stale gives the end, which must be tested first because the second test reads through
  // the iterator.
  if (found == kRules.end() || found->code != code) return std::nullopt;
  // Copies the entry into the optional, so a caller may change what it gets without touching the
  // table.
  return *found;
}

// Strips marks in a single pass over the characters, without parsing Markdown: backticks and pairs
// of stars go, and everything else, such as line breaks, link brackets, heading signs and
// underscores, comes through as it stands. A bold label followed by a backquoted spec.md loses six
// characters, four stars and two backticks, and keeps its words and spaces. Empty input gives an
// empty string.
std::string markdown_to_text(std::string_view markdown) {
  std::string out;
  // Going byte by byte is enough for text beyond ASCII: in UTF-8 the bytes of such a character are
  // all 0x80 or above, so none can be taken for a backtick (0x60) or a star (0x2A), and they are
  // copied in order.
  for (size_t i = 0; i < markdown.size(); ++i) {
    // Each backtick is dropped on its own, with no look for a partner, so longer fences and an
    // unpaired one go the same way.
    if (markdown[i] == '`') continue;
    // The index is below the size here, so substr cannot throw, and at the last character it gives
    // a view of one character, which cannot equal two stars. A lone star is therefore kept, also
    // at the very end of the text.
    if (markdown.substr(i, 2) == "**") {
      // Together with the loop's own step this passes over both stars. Of three stars in a row the
      // first two are dropped and the third, with no star after it, is kept.
      ++i;
      continue;
    }
    out += markdown[i];
  }
  return out;
}

// Joins a rule's meaning and remedy under two bold labels, as separate paragraphs.
// render_rules_markdown uses it for the body of each rule, so a change of wording here changes the
// whole page. Severity and summary are left out, because the page places them itself above this
// text.
std::string rule_help_markdown(const RuleDescription& rule) {
  // The two texts go in unescaped, with their own backticks, so they must already be written as
  // Markdown. fmt reads placeholders in the format string only, so a brace inside a meaning or
  // remedy would be printed as it is. The result ends without a line break; the caller adds one
  // where it needs it.
  return fmt::format("**What it means.** {}\n\n**What to do.** {}", rule.meaning, rule.remedy);
}

// Gives the link fragment for a rule's heading: C-001 becomes c-001, while registry-stale stays
// the same. It fits the page only as long as the heading holds the code and nothing more, and
// codes are made of letters, digits and hyphens. The table is not consulted, so an unknown code
// gets an anchor too.
std::string rule_anchor(std::string_view code) {
  std::string out;
  // Moves ASCII capitals alone to small letters: C is 67, and 67 less 65 plus 97 is 99, which is
  // c. Unlike std::tolower this does not depend on the locale, and a negative char needs no
  // special care, as it fails the range test and passes through. The sum is an int, so the cast
  // gives both arms of the choice the type char.
  for (char c : code) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// Builds the page from the two tables and fixed text alone, so repeated calls give the same bytes.
// The outer loop sets the order of the sections, the inner one the order of the rules in them.
// Each section head and each rule starts with a line break and ends with one, which leaves one
// blank line between neighbours and a single line break at the end of the page.
std::string render_rules_markdown() {
  // The note on where the page comes from is an HTML comment, so it stays in the source but does
  // not show once rendered. The flags in the paragraph are written out by hand, not taken from a
  // command tree, so this text must be changed along with them.
  std::string out =
      "# Finding codes\n\n"
      "<!-- Written by `brackwell-docgen --rules docs/rules.md` from the table the SARIF "
      "report's rules come from; edit that table, not this file. -->\n\n"
      "Every code a brackwell finding carries, with what it means and what to do. A finding's "
      "severity is the one given here; a warning fails a verb only under `--fail-on-warn`, an "
      "info only under `--fail-on-info`. `brackwell-report sarif` gives each rule of its log "
      "this text, and with `--rules-url` a link to it.\n";
  for (const Family& family : kFamilies) {
    // Written before any rule is looked at, so a family whose prefix matches no code would still
    // get its heading and its line on what raises it.
    out += fmt::format("\n## {}\n\nRaised by {}\n", family.title, family.raised_by);
    // Scans the whole table for each family instead of finding the stretch that belongs to it, so
    // the page does not depend on kFamilies having the same order as kRules. Within a section the
    // rules come out in code order because the table is sorted.
    for (const RuleDescription& rule : kRules) {
      if (!rule.code.starts_with(family.prefix)) continue;
      // The code stands alone in the heading because rule_anchor builds the link from the code
      // alone; a title added after it would change the heading's anchor and break links that use
      // the anchor. The summary follows the severity on the same line, so it has to be a sentence
      // with its own full stop. The last line break is added here because rule_help_markdown ends
      // without one.
      out += fmt::format("\n### {}\n\nSeverity: {}. {}\n\n{}\n", rule.code,
                         severity_name(rule.severity), rule.summary, rule_help_markdown(rule));
    }
  }
  return out;
}

}  // namespace brackwell::report
