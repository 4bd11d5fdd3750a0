#!/usr/bin/env python3
"""Writes a synthetic spec corpus for benchmarks.

The corpus is N specs under <out>/<specs_dir>/<id>/spec.md with a
brackwell.toml beside them. Each spec has the five required frontmatter keys
and, drawn from a seeded generator, the relations and declarations a real
corpus carries (depends_on, extends with section units, obligations anchored
at the body's headings, impacts on earlier specs' obligations, traceability,
interface references, establishes), and a markdown body of headings,
paragraphs, lists, tables and fenced code. References point only at specs
and obligations that exist, and depends_on only at earlier specs, so the
corpus is meant to compile cleanly; the same seed gives the same bytes.
"""

import argparse
import os
import random
import shutil
import sys

WORDS = (
    "registry shard index anchor section ledger digest claim owner unit symbol module crate "
    "package corpus snapshot verdict gate coupling delta scope closure packet selector token "
    "lint rule plan move relocation interface pin seal attestation frame envelope config layout "
    "walk glob hash record schema version loader writer freshness check compile query report"
).split()

PROSE = (
    "The {a} keeps every {b} it reads in document order, and a reader that needs a sorted view "
    "sorts a copy. A {c} that cannot be read is reported once, with the path that failed, and "
    "the run goes on with the next {a}. Nothing here is cached between runs: the {b} is read "
    "again each time, which keeps the {c} honest at the cost of a little time."
)


def slug(rng, words):
    return "-".join(rng.sample(WORDS, words))


def title_case(text):
    return " ".join(w.capitalize() for w in text.split("-"))


def slugify(title):
    out, dash = [], False
    for ch in title.lower():
        if ch.isascii() and ch.isalnum():
            if dash and out:
                out.append("-")
            out.append(ch)
            dash = False
        else:
            dash = True
    return "".join(out)


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Spec:
    def __init__(self, ordinal, rng):
        self.ordinal = ordinal
        self.name = slug(rng, rng.randint(2, 4))
        self.id = f"{ordinal:03d}-{self.name}"
        self.title = title_case(self.name)
        # Body sections: (level, title); obligations anchor at some of them.
        self.sections = []
        self.obligations = []  # (id, kind, anchor)


def plan_body(spec, rng, rules):
    spec.sections.append((2, "Purpose"))
    spec.sections.append((2, "Behaviour"))
    for i in range(1, rng.randint(*rules) + 1):
        spec.sections.append((3, f"{i}. {title_case(slug(rng, 2))} rule {i}"))
    spec.sections.append((2, "Errors"))
    spec.sections.append((2, "Verification"))
    rule_sections = [s for s in spec.sections if s[0] == 3]
    for i, (_, title) in enumerate(rule_sections[: rng.randint(1, len(rule_sections))]):
        kind = rng.choice(("requirement", "requirement", "invariant"))
        spec.obligations.append((f"{kind[:3].upper()}-{i + 1}", kind, slugify(title)))
    if rng.random() < 0.5:
        spec.obligations.append((f"VER-{len(spec.obligations) + 1}", "verification", "verification"))


def render_frontmatter(spec, specs, specs_dir, rng, light):
    earlier = specs[: spec.ordinal - 1]
    lines = ["---", f"id: {spec.id}", f"title: {quote(spec.title)}"]
    lines.append(f"status: {rng.choice(('approved', 'approved', 'approved', 'draft'))}")
    lines.append(f"created: {quote(f'2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}')}")
    lines.append(f"summary: {quote('How the ' + spec.title.lower() + ' behaves, and why.')}")
    lines.append("authors: [ann, bo]")
    lines.append(f"owner: team-{rng.choice(WORDS)}")
    if light:
        # Prose-first specs: a dependency now and then, nothing else declared.
        if earlier and rng.random() < 0.3:
            lines.append(f"depends_on: [{rng.choice(earlier).id}]")
        lines.append("---")
        return lines
    lines.append(f"risk: {rng.choice(('low', 'medium', 'high'))}")
    lines.append(f"implementation: {rng.choice(('pending', 'in-progress', 'complete'))}")

    if earlier:
        deps = rng.sample(earlier, min(len(earlier), rng.randint(0, 3)))
        if deps:
            lines.append("depends_on:")
            lines += [f"  - {d.id}" for d in sorted(deps, key=lambda s: s.ordinal)]

    crate = f"crates/{spec.name}"
    lines.append("establishes:")
    lines.append(f"  - {crate}/src/lib.rs")
    lines.append(f"  - {{kind: directory, path: {crate}/src/{rng.choice(WORDS)}}}")

    if earlier and rng.random() < 0.4:
        target = rng.choice(earlier)
        level, title = rng.choice(target.sections)
        lines.append("extends:")
        lines.append(f"  - spec: {target.id}")
        lines.append("    unit:")
        lines.append("      kind: section")
        lines.append(f"      file: {specs_dir}/{target.id}/spec.md")
        lines.append(f"      anchor: {slugify(title)}")
        lines.append("    nature: additive")

    if spec.obligations:
        lines.append("obligations:")
        for oid, kind, anchor in spec.obligations:
            lines.append(f"  - id: {oid}")
            lines.append(f"    kind: {kind}")
            lines.append(f"    text: {quote('The ' + rng.choice(WORDS) + ' must stay ' + rng.choice(('sorted', 'bounded', 'stable', 'fresh')) + '.')}")
            lines.append(f"    anchor: {anchor}")
            if kind == "verification":
                lines.append(f"    inputs: [tests/{spec.name}.rs]")

    candidates = [(s, o) for s in earlier[-50:] for o in s.obligations if o[1] != "verification"]
    if candidates and rng.random() < 0.3:
        target, obligation = rng.choice(candidates)
        lines.append("impacts:")
        lines.append(f"  - obligation: {target.id}#{obligation[0]}")
        lines.append(f"    nature: {rng.choice(('refines', 'extends', 'informs'))}")
        lines.append(f"    note: {quote('narrows the ' + rng.choice(WORDS))}")

    if rng.random() < 0.15:
        digest = "".join(rng.choice("0123456789abcdef") for _ in range(64))
        section_digest = "".join(rng.choice("0123456789abcdef") for _ in range(64))
        lines.append("interface_references:")
        lines.append("  - corpus: upstream-specs")
        lines.append(f"    spec: {rng.randint(1, 200):03d}-{slug(rng, 2)}")
        lines.append(f"    digest: sha256:{digest}")
        lines.append("    sections:")
        lines.append(f"      - anchor: {rng.choice(WORDS)}")
        lines.append(f"        digest: sha256:{section_digest}")
        lines.append("    obtained: \"2024-06-01\"")

    live = [o for o in spec.obligations if o[1] != "verification"]
    if live:
        lines.append("traceability:")
        for i, (oid, _, _) in enumerate(live[:3]):
            lines.append(f"  - id: trace-{i + 1}")
            lines.append(f"    obligation: {spec.id}#{oid}")
            if i % 2 == 0:
                lines.append("    relation: implemented-by")
                lines.append("    target:")
                lines.append("      kind: unit")
                lines.append(f"      spec: {spec.id}")
                lines.append(f"      unit: {{kind: file, path: {crate}/src/lib.rs}}")
            else:
                lines.append("    relation: tested-by")
                lines.append(f"    target: {{kind: test, selector: {quote(spec.name + '::' + oid.lower())}}}")
    lines.append("---")
    return lines


def render_body(spec, rng, body_scale):
    lines = ["", f"# {spec.title}", ""]
    for level, title in spec.sections:
        lines.append(f"{'#' * level} {title}")
        lines.append("")
        for _ in range(body_scale):
            render_section_text(lines, rng)
    return lines


def render_section_text(lines, rng):
    """Appends one run of a section's text: paragraphs, then a list, a table or a fence."""
    for _ in range(rng.randint(1, 3)):
        a, b, c = rng.sample(WORDS, 3)
        lines.append(PROSE.format(a=a, b=b, c=c))
        lines.append("")
    shape = rng.random()
    if shape < 0.3:
        lines += [f"- the {w} is checked first" for w in rng.sample(WORDS, 4)]
        lines.append("")
    elif shape < 0.5:
        lines += ["| input | result |", "|---|---|"]
        lines += [f"| {w} | {rng.choice(WORDS)} |" for w in rng.sample(WORDS, 3)]
        lines.append("")
    elif shape < 0.7:
        # A fence with heading-like lines that must not count as headings.
        lines += ["```text", "# not a heading", f"{rng.choice(WORDS)} = 1", "```", ""]


def write_corpus(out, count, seed, specs_dir, body_scale, light, rules=(3, 7)):
    if count < 1 or count > 999:
        sys.exit("gen_corpus: --count must be between 1 and 999 (ordinals have three digits)")
    rng = random.Random(seed)
    specs = [Spec(i, rng) for i in range(1, count + 1)]
    for spec in specs:
        plan_body(spec, rng, rules)

    root = os.path.join(out, specs_dir)
    if os.path.isdir(root):
        shutil.rmtree(root)
    for spec in specs:
        text = "\n".join(render_frontmatter(spec, specs, specs_dir, rng, light) + render_body(spec, rng, body_scale))
        directory = os.path.join(root, spec.id)
        os.makedirs(directory)
        with open(os.path.join(directory, "spec.md"), "w", encoding="utf-8", newline="\n") as f:
            f.write(text.rstrip("\n") + "\n")

    with open(os.path.join(out, "brackwell.toml"), "w", encoding="utf-8", newline="\n") as f:
        f.write(f'[layout]\nspecs_dir = "{specs_dir}"\n')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="repository directory to write into")
    parser.add_argument("--count", type=int, required=True, help="number of specs (1 to 999)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--specs-dir", default="specs", help="specs directory (default specs)")
    parser.add_argument("--body-scale", type=int, default=1,
                        help="each section's text repeated this many times (default 1)")
    parser.add_argument("--light-frontmatter", action="store_true",
                        help="only the required keys, authors, owner and now and then one "
                        "depends_on entry: a prose-first corpus")
    parser.add_argument("--rules", default="3-7",
                        help="LO-HI: each spec's number of rule sections, drawn from LO to HI "
                        "(default 3-7)")
    args = parser.parse_args()
    if args.body_scale < 1:
        sys.exit("gen_corpus: --body-scale must be at least 1")
    lo, _, hi = args.rules.partition("-")
    if not (lo.isdigit() and hi.isdigit() and 1 <= int(lo) <= int(hi)):
        sys.exit("gen_corpus: --rules must be LO-HI with 1 <= LO <= HI")
    write_corpus(args.out, args.count, args.seed, args.specs_dir, args.body_scale,
                 args.light_frontmatter, (int(lo), int(hi)))


if __name__ == "__main__":
    main()
