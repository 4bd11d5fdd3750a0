# Sourced by the gate benchmarks: the index benchmark's workspace committed
# on main with a generated history, and two changes on branches from it:
#
#   modified  MODIFIED sources changed (default 300)
#   deleted   on top of modified, DELETED sources deleted (default 20)
#
# Each commit's index is fresh. Needs $top, $bin and $repo; sets $sources
# (the unclaimed sources, in a stable order) and defines g (git in $repo).
# Environment: CRATES and PACKAGES (default 20 each), FILES per package
# (default 50), HISTORY commits (default 50), SEED (default 1).

export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid
export GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
g() { git -C "$repo" "$@"; }

make_change_history() {
  rm -rf "$repo"
  python3 "$top/bench/gen_index_workspace.py" --out "$repo" --crates "${CRATES:-20}" \
    --packages "${PACKAGES:-20}" --files "${FILES:-50}" --items 30 --seed "${SEED:-1}"
  # The generator's claims of absent symbols would block every gate.
  find "$repo/specs" -name spec.md -exec sed -i "/::gone'/d; /::not_there'/d" {} +
  g init -q -b main
  "$bin" --repo "$repo" compile >/dev/null 2>&1
  "$bin" --repo "$repo" index >/dev/null 2>&1
  g add -A && g commit -qm "workspace"

  # Sources that no spec claims by file, module or symbol (the generator claims
  # the entry file and file1 to file5 of each package), in a stable order.
  mapfile -t sources < <(cd "$repo" && find crates packages -type f -name '*.rs' -o -name '*.ts*' |
    grep -vE '/(lib\.rs|index\.ts|file[1-5]\.(rs|ts|tsx))$' | sort)

  local c f
  for ((c = 2; c < ${HISTORY:-50}; c++)); do
    for f in $(pick 5 "$c"); do echo "// history $c" >> "$repo/$f"; done
    g commit -qam "history $c"
  done
  "$bin" --repo "$repo" index >/dev/null 2>&1
  g commit -q --allow-empty -am "history: index"

  g checkout -q -b modified
  for f in $(pick "${MODIFIED:-300}" 0); do echo "// changed" >> "$repo/$f"; done
  "$bin" --repo "$repo" index >/dev/null 2>&1
  g commit -qam "modified"
  g checkout -q -b deleted
  for f in $(pick "${DELETED:-20}" 7); do g rm -q "$f"; done
  "$bin" --repo "$repo" index >/dev/null 2>&1
  g commit -qam "deleted"
}

pick() {  # pick N OFFSET: N sources from OFFSET, spread over the tree
  local n=$1 offset=$2 step=$(( ${#sources[@]} / $1 )) i
  for ((i = 0; i < n; i++)); do echo "${sources[$(( (offset + i * step) % ${#sources[@]} ))]}"; done
}
