#!/usr/bin/env python3
"""Recomputes every operationDigest and the catalogDigest of a capability
catalog the way a consumer would, and reports any that differ.

Usage: recompute_catalog_digests.py CATALOG.json
Exit 0 when every digest matches; 1 otherwise, one line per mismatch."""

import hashlib
import json
import sys


def digest(value, own_member):
    value = dict(value)
    del value[own_member]
    text = json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    return "sha256:" + hashlib.sha256(text.encode("utf-8")).hexdigest()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        catalog = json.load(f)
    bad = 0
    for op in catalog["operations"]:
        got = digest(op, "operationDigest")
        if got != op["operationDigest"]:
            print(f"{op['name']}: published {op['operationDigest']}, recomputed {got}")
            bad += 1
    got = digest(catalog, "catalogDigest")
    if got != catalog["catalogDigest"]:
        print(f"catalog: published {catalog['catalogDigest']}, recomputed {got}")
        bad += 1
    print(f"checked {len(catalog['operations'])} operation digests and the catalog digest")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
