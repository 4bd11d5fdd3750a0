#!/usr/bin/env python3
"""Writes a synthetic source tree for the symbol benchmark: Cargo crates
under crates/<name>/src and npm packages under packages/<name>/src, with
structs, enums, traits, impl blocks, functions with bodies, inline test
modules, use declarations, macros, and TypeScript interfaces, classes,
functions, type aliases, enums and .tsx components. The same seed gives the
same bytes."""

import argparse
import os
import random


def rust_file(rng, index, items):
    out = ["use std::collections::HashMap;\nuse crate::util::{self, Helper as H};\n\n"]
    for i in range(items):
        kind = rng.randrange(6)
        name = f"Item{index}_{i}"
        if kind == 0:
            fields = "".join(f"    pub field{j}: u{8 << (j % 3)},\n" for j in range(rng.randrange(2, 6)))
            out.append(f"#[derive(Debug, Clone)]\npub struct {name} {{\n{fields}}}\n\n")
            out.append(f"impl {name} {{\n    pub fn new() -> Self {{\n        todo!()\n    }}\n\n"
                       f"    pub fn get(&self, key: &str) -> Option<u32> {{\n"
                       f"        let map: HashMap<&str, u32> = HashMap::new();\n"
                       f"        map.get(key).copied()\n    }}\n}}\n\n")
        elif kind == 1:
            variants = ", ".join(f"V{j}" if j % 2 else f"V{j}(u32)" for j in range(rng.randrange(2, 6)))
            out.append(f"pub enum {name} {{ {variants} }}\n\n")
            out.append(f"impl std::fmt::Display for {name} {{\n"
                       f"    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {{\n"
                       f"        write!(f, \"{name}\")\n    }}\n}}\n\n")
        elif kind == 2:
            out.append(f"pub trait {name} {{\n    type Output;\n    const N: usize;\n"
                       f"    fn run(&self) -> Self::Output;\n"
                       f"    fn twice(&self) {{\n        self.run();\n        self.run();\n    }}\n}}\n\n")
        elif kind == 3:
            out.append(f"pub fn {name.lower()}(input: &[u8]) -> usize {{\n"
                       f"    fn helper(x: u8) -> usize {{ x as usize }}\n"
                       f"    let mut total = 0;\n    for b in input {{\n        if *b > 3 {{\n"
                       f"            total += helper(*b);\n        }}\n    }}\n    total\n}}\n\n")
        elif kind == 4:
            out.append(f"pub const {name.upper()}: usize = {i};\n"
                       f"pub type {name}Alias = Vec<u32>;\n\n")
        else:
            out.append(f"macro_rules! {name.lower()}_m {{\n    ($x:expr) => {{ $x + 1 }};\n}}\n\n")
    out.append("#[cfg(test)]\nmod tests {\n    use super::*;\n\n"
               "    #[test]\n    fn works() {\n        assert_eq!(1 + 1, 2);\n    }\n}\n")
    return "".join(out)


def ts_file(rng, index, items, tsx):
    out = ["import { helper } from \"./util\";\nimport type { Options } from \"../types\";\n\n"]
    for i in range(items):
        kind = rng.randrange(5)
        name = f"Item{index}_{i}"
        if kind == 0:
            members = "".join(f"  member{j}: string;\n" for j in range(rng.randrange(2, 6)))
            out.append(f"export interface {name} {{\n{members}}}\n\n")
        elif kind == 1:
            out.append(f"export class {name} {{\n  private value = 0;\n\n"
                       f"  constructor(private readonly options: Options) {{}}\n\n"
                       f"  run(x: number): number {{\n    return helper(x + this.value);\n  }}\n}}\n\n")
        elif kind == 2:
            if tsx:
                out.append(f"export function {name}(props: {{ label: string }}) {{\n"
                           f"  return <div className=\"c\">\n    <span>{{props.label}}</span>\n  </div>;\n}}\n\n")
            else:
                out.append(f"export function {name.lower()}(a: number, b: number): number {{\n"
                           f"  const sum = a + b;\n  return sum > 3 ? sum : helper(sum);\n}}\n\n")
        elif kind == 3:
            out.append(f"export type {name} = {{ id: string; tags: string[] }} | null;\n\n")
        else:
            out.append(f"export enum {name} {{\n  A = \"a\",\n  B = \"b\",\n}}\n\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--crates", type=int, default=20)
    parser.add_argument("--packages", type=int, default=20)
    parser.add_argument("--files", type=int, default=50, help="files per crate or package")
    parser.add_argument("--items", type=int, default=30, help="items per file")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    for c in range(args.crates):
        crate = os.path.join(args.out, "crates", f"crate-{c}")
        src = os.path.join(crate, "src")
        os.makedirs(src, exist_ok=True)
        with open(os.path.join(crate, "Cargo.toml"), "w") as fh:
            fh.write(f"[package]\nname = \"crate-{c}\"\nversion = \"0.1.0\"\n")
        for f in range(args.files):
            rel = "lib.rs" if f == 0 else os.path.join(f"mod{f % 7}", f"file{f}.rs")
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as fh:
                fh.write(rust_file(rng, f, args.items))
    for p in range(args.packages):
        package = os.path.join(args.out, "packages", f"pkg-{p}")
        src = os.path.join(package, "src")
        os.makedirs(src, exist_ok=True)
        with open(os.path.join(package, "package.json"), "w") as fh:
            fh.write(f"{{\"name\": \"pkg-{p}\", \"version\": \"0.1.0\"}}\n")
        for f in range(args.files):
            tsx = f % 4 == 0
            rel = "index.ts" if f == 0 else os.path.join(f"dir{f % 5}", f"file{f}.{'tsx' if tsx else 'ts'}")
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as fh:
                fh.write(ts_file(rng, f, args.items, tsx))


if __name__ == "__main__":
    main()
