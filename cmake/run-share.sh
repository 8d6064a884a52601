#!/usr/bin/env bash
# Runs one share of a QtTest program's cases: `run-share.sh <k>/<n> <program>`
# runs the k-th of every n test functions and data rows, as the program lists
# them, so that one long test program runs as n tests side by side. Every
# case runs in exactly one share; a share left with none passes.
set -euo pipefail
share=$1
shift
k=${share%/*}
n=${share#*/}
program=$1
shift

# -datatags prints "<class> <function>" or "<class> <function> <row>" a line.
listing=$("$program" -datatags)
cases=()
index=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  rest=${line#* }
  function=${rest%% *}
  row=""
  [ "$rest" != "$function" ] && row=${rest#* }
  if [ $((index % n + 1)) -eq "$k" ]; then
    if [ -n "$row" ]; then cases+=("$function:$row"); else cases+=("$function"); fi
  fi
  index=$((index + 1))
done <<<"$listing"

if [ "${#cases[@]}" -eq 0 ]; then
  echo "run-share: share $share of $program holds no case"
  exit 0
fi
exec "$program" "$@" "${cases[@]}"
