#!/usr/bin/env python3
"""Writes a synthetic repository for the index benchmark: the source tree of
gen_sources.py (Cargo crates under crates/, npm packages under packages/) as
a Cargo workspace and an npm workspace, a docs file per crate, and one spec
per crate and per package that claims what the index resolves: symbols and
modules read from the generated sources, the crate, a file, a directory and a
docs section, plus a `Spec:` header in every entry file. A few claims name
units that do not exist, some planned. The same arguments give the same bytes.

    python3 bench/gen_index_workspace.py --out DIR [--crates 20] [--packages 20]
        [--files 50] [--items 30] [--seed 1]
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_sources  # noqa: E402

RUST_ITEM = re.compile(r"^pub (?:struct|enum|trait|fn|const|type) (\w+)", re.M)
TS_ITEM = re.compile(r"^export (?:interface|class|function|type|enum) (\w+)", re.M)


def write(out, rel, text):
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as fh:
        fh.write(text)


def read(out, rel):
    with open(os.path.join(out, rel)) as fh:
        return fh.read()


def module_path(rel, package_dir, rust):
    """The symbol id head of a generated file, as the symbol tables name it."""
    below = os.path.relpath(rel, os.path.join(package_dir, "src") if rust else package_dir)
    parts = os.path.splitext(below)[0].split(os.sep)
    if parts[-1] in (("lib", "mod", "main") if rust else ("index",)):
        parts.pop()
    return parts


def spec_text(spec_id, status, implementation, claims):
    lines = ["---", f"id: {spec_id}", f"title: {spec_id}", f"status: {status}",
             "created: 2026-01-01", f"summary: what {spec_id} owns",
             f"implementation: {implementation}", "establishes:"]
    lines += [f"  - {claim}" for claim in claims]
    lines += ["---", f"# {spec_id}", "", "## Scope", "", "What this spec owns.", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--crates", type=int, default=20)
    parser.add_argument("--packages", type=int, default=20)
    parser.add_argument("--files", type=int, default=50)
    parser.add_argument("--items", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    written = gen_sources.write_sources(args.out, args.crates, args.packages, args.files,
                                        args.items, args.seed)
    write(args.out, "Cargo.toml", '[workspace]\nmembers = ["crates/*"]\nresolver = "2"\n')
    write(args.out, "package.json", '{\n  "private": true,\n  "workspaces": ["packages/*"]\n}\n')

    by_package = {}
    for rel in written:
        if rel.endswith((".rs", ".ts", ".tsx")):
            by_package.setdefault(os.sep.join(rel.split(os.sep)[:2]), []).append(rel)
    ordinal = 0
    for package_dir, files in sorted(by_package.items()):
        ordinal += 1
        rust = package_dir.startswith("crates")
        name = os.path.basename(package_dir)
        spec_id = f"{ordinal:03d}-{name}"
        head = name.replace("-", "_") if rust else name
        claims = [f"{{kind: crate, id: {name}}}", f"{{kind: directory, path: {package_dir}/src}}",
                  f"{package_dir}/src/{'lib.rs' if rust else 'index.ts'}"]
        for rel in files[1:6]:
            ids = (RUST_ITEM if rust else TS_ITEM).findall(read(args.out, rel))
            segments = module_path(rel, package_dir, rust)
            if rust:
                claims.append(f"{{kind: module, id: '{'::'.join([head] + segments)}'}}")
            for item in ids[:3]:
                claims.append(f"{{kind: symbol, id: '{'::'.join([head] + segments + [item])}'}}")
        claims.append(f"{{kind: symbol, id: '{head}::not_there', planned: true}}")
        if ordinal % 5 == 0:
            claims.append(f"{{kind: symbol, id: '{head}::gone'}}")
        if rust:
            doc = f"docs/{name}.md"
            write(args.out, doc, f"# {name}\n\n## Design\n\nHow {name} works.\n\n## Limits\n\nNone.\n")
            claims.append(f"{{kind: section, file: {doc}, anchor: design}}")
        entry = files[0]
        write(args.out, entry, f"// Spec: {spec_id}\n" + read(args.out, entry))
        write(args.out, f"specs/{spec_id}/spec.md",
              spec_text(spec_id, "draft" if ordinal % 4 == 0 else "approved",
                        "complete" if ordinal % 3 == 0 else "in-progress", claims))


if __name__ == "__main__":
    main()
