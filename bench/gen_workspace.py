#!/usr/bin/env python3
"""Writes a synthetic workspace of Cargo and npm packages for benchmarks.

The repository gets a root Cargo.toml whose `workspace.members` lists
"crates/*", a root package.json whose `workspaces` lists "packages/*" and a
pnpm-workspace.yaml whose `packages` lists "libs/**". The Cargo crates are
split evenly between lib, bin and lib+bin crates, with dependency tables
(plain, table and target-specific) and the spec named under
`package.metadata.brackwell`; the npm packages carry dependency objects and
the spec under `brackwell`. Every package gets a few source files, and a
`target/` and a `node_modules/` directory per package hold manifests that
discovery must skip. The same arguments give the same bytes.

    python3 bench/gen_workspace.py --out DIR [--cargo 100] [--npm 100]

Discovery should find exactly cargo + npm packages plus the root npm
workspace; the script prints that number and writes it to
`.expected-packages`, which discovery_bench checks before it times.
"""

import argparse
import os
import random
import shutil


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def cargo_manifest(rng, name, index, names):
    deps = "\n".join(f'{d} = "{rng.randint(0, 3)}.{rng.randint(0, 20)}"'
                     for d in rng.sample(["serde", "anyhow", "regex", "log", "rand"], 3))
    local = "".join(f'{other} = {{ path = "../{other}" }}\n'
                    for other in rng.sample(names[:index], min(index, 2)))
    kind = index % 3
    tables = "[lib]\npath = \"src/lib.rs\"\n" if kind == 2 else ""
    return (f'[package]\nname = "{name}"\nversion = "0.{index}.0"\nedition = "2021"\n\n'
            f'[package.metadata.brackwell]\nspec = "{index % 900 + 1:03d}-crate"\n\n'
            f'{tables}[dependencies]\n{deps}\n{local}\n'
            f'[dev-dependencies]\ntokio = {{ version = "1", features = ["rt", "macros"] }}\n\n'
            f"[target.'cfg(unix)'.dependencies]\nlibc = \"0.2\"\n")


def npm_manifest(rng, name, index):
    deps = ", ".join(f'"{d}": "^{rng.randint(1, 9)}.0.0"'
                     for d in rng.sample(["react", "zod", "lodash", "vite", "tslib"], 3))
    return (f'{{\n  "name": "@bench/{name}",\n  "version": "1.{index}.0",\n'
            f'  "scripts": {{"build": "tsc -p ."}},\n  "dependencies": {{{deps}}},\n'
            f'  "devDependencies": {{"typescript": "^5.4.0"}},\n'
            f'  "brackwell": {{"spec": "{index % 900 + 1:03d}-web"}}\n}}\n')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--cargo", type=int, default=100)
    parser.add_argument("--npm", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    if os.path.exists(args.out):
        shutil.rmtree(args.out)

    write(os.path.join(args.out, "Cargo.toml"),
          '[workspace]\nresolver = "2"\nmembers = ["crates/*"]\n\n'
          '[workspace.dependencies]\nserde = "1"\n')
    write(os.path.join(args.out, "package.json"),
          '{\n  "name": "bench-root",\n  "private": true,\n  "workspaces": ["packages/*"]\n}\n')
    write(os.path.join(args.out, "pnpm-workspace.yaml"), "packages:\n  - libs/**\n")

    names = [f"crate-{i:04d}" for i in range(args.cargo)]
    for i, name in enumerate(names):
        base = os.path.join(args.out, "crates", name)
        write(os.path.join(base, "Cargo.toml"), cargo_manifest(rng, name, i, names))
        if i % 3 != 1:
            write(os.path.join(base, "src", "lib.rs"), f"pub fn f{i}() -> u32 {{ {i} }}\n")
        if i % 3 != 0:
            write(os.path.join(base, "src", "main.rs"), "fn main() {}\n")
        write(os.path.join(base, "target", "debug", "Cargo.toml"), '[package]\nname = "x"\n')

    for i in range(args.npm):
        name = f"pkg-{i:04d}"
        group = "packages" if i % 2 == 0 else "libs"
        base = os.path.join(args.out, group, name)
        write(os.path.join(base, "package.json"), npm_manifest(rng, name, i))
        write(os.path.join(base, "src", "index.ts"), f"export const n{i} = {i};\n")
        write(os.path.join(base, "node_modules", "dep", "package.json"), '{"name": "dep"}\n')

    expected = args.cargo + args.npm + 1
    write(os.path.join(args.out, ".expected-packages"), f"{expected}\n")
    print(expected)


if __name__ == "__main__":
    main()
