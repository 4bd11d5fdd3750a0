#!/usr/bin/env python3
"""Writes a synthetic Cargo monorepo for the report's scaling benchmark: the
Rust crates of gen_sources.py (crates/crate-N, FILES files each) and SPECS
specs spread over them, each claiming MODULES modules and SYMBOLS symbols read
from the files of its crate, with a `domain` of its crate's group and a
`depends_on` on the spec before it in its crate. Every claim resolves. The
same arguments give the same bytes.

    python3 bench/gen_monorepo.py --out DIR [--crates 200] [--files 100]
        [--specs 999] [--modules 4] [--symbols 4] [--items 6] [--seed 1]
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_sources  # noqa: E402

RUST_ITEM = re.compile(r"^pub (?:struct|enum|trait|fn|const|type) (\w+)", re.M)


def write(out, rel, text):
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as fh:
        fh.write(text)


def module_segments(rel, crate_dir):
    below = os.path.relpath(rel, os.path.join(crate_dir, "src"))
    parts = os.path.splitext(below)[0].split(os.sep)
    if parts[-1] in ("lib", "mod", "main"):
        parts.pop()
    return parts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--crates", type=int, default=200)
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("--specs", type=int, default=999)
    parser.add_argument("--modules", type=int, default=4)
    parser.add_argument("--symbols", type=int, default=4)
    parser.add_argument("--items", type=int, default=6)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    written = gen_sources.write_sources(args.out, args.crates, 0, args.files, args.items,
                                        args.seed)
    write(args.out, "Cargo.toml", '[workspace]\nmembers = ["crates/*"]\nresolver = "2"\n')

    by_crate = {}
    for rel in written:
        if rel.endswith(".rs"):
            by_crate.setdefault(os.sep.join(rel.split(os.sep)[:2]), []).append(rel)
    crates = sorted(by_crate, key=lambda c: int(c.rsplit("-", 1)[1]))
    # Each spec takes the next unclaimed files of its crate for its modules.
    taken = {c: 1 for c in crates}
    previous = {}
    for n in range(1, args.specs + 1):
        crate_dir = crates[(n - 1) % len(crates)]
        files = by_crate[crate_dir]
        name = os.path.basename(crate_dir)
        head = name.replace("-", "_")
        spec_id = f"{n:03d}-{name}"
        claims = []
        for _ in range(args.modules):
            rel = files[taken[crate_dir] % len(files) or 1]
            taken[crate_dir] += 1
            with open(os.path.join(args.out, rel)) as fh:
                ids = RUST_ITEM.findall(fh.read())
            segments = module_segments(rel, crate_dir)
            claims.append(f"{{kind: module, id: '{'::'.join([head] + segments)}'}}")
            if ids and len([c for c in claims if "symbol" in c]) < args.symbols:
                claims.append(f"{{kind: symbol, id: '{'::'.join([head] + segments + [ids[0]])}'}}")
        lines = ["---", f"id: {spec_id}", f"title: What {name} does, part {n}",
                 "status: approved", "created: 2026-01-01", f"summary: what {spec_id} owns",
                 "implementation: in-progress", "kind: feature",
                 f"domain: area-{int(name.rsplit('-', 1)[1]) % 20}"]
        if crate_dir in previous:
            lines += ["depends_on:", f"  - {previous[crate_dir]}"]
        lines += ["establishes:"] + [f"  - {claim}" for claim in claims]
        lines += ["---", f"# {spec_id}", "", "## Scope", "", f"What {name} does, part {n}.", ""]
        write(args.out, f"specs/{spec_id}/spec.md", "\n".join(lines))
        previous[crate_dir] = spec_id


if __name__ == "__main__":
    main()
