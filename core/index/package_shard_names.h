#pragma once
// The file stems of the by-package shards. A package name's safe stem is not
// unique (a/b and a_b, Web and web on a file system that folds case, an npm
// package and a crate of one name), so every package but the first of a stem
// takes a numbered one: every package keeps its own shard.

#include <span>
#include <string>
#include <vector>

#include "core/records/package_record.h"

namespace brackwell {

// One stem per package, in the order given. Stems are compared without
// regard to ASCII case; among packages of one stem the first by path keeps
// it and each later one takes "{stem}-{n}" with the smallest n >= 2 that no
// other package's stem uses.
std::vector<std::string> package_shard_stems(std::span<const PackageRecord> packages);

}  // namespace brackwell
