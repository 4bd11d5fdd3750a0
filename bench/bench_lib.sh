# Shell helpers of the benchmark scripts; source it. Each timed command's
# output is discarded.

# Nanoseconds of "$@"; exit status 1 (a finding) is accepted, anything above
# ends the script with the command named.
time_ns() {
  local start end status
  start=$(date +%s%N)
  set +e
  "$@" >/dev/null 2>&1
  status=$?
  set -e
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then
    echo "$(basename "$0"): '$*' exited $status" >&2
    exit 1
  fi
  echo $((end - start))
}

# The median of nanosecond figures on standard input, in milliseconds.
median_ms() {
  sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1e6}'
}
