#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   fuzz/run.sh            30 s per target
#   FUZZ_SECONDS=300 fuzz/run.sh
# Exits non-zero when a target finds a crash, a leak or undefined behaviour;
# the reproducing input is left in $BUILD_DIR/artifacts/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_BUILD_JOBS:-4}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" -j "$jobs"

mkdir -p "$build/artifacts"
status=0
for target in fen_fuzz uci_fuzz book_fuzz bench_fuzz time_budget_fuzz pgn_fuzz; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: ${seconds}s"
  # The targets write their files (logs, books, position lists) in the working directory.
  scratch="$build/scratch/$target"
  mkdir -p "$scratch"
  if ! (cd "$scratch" && "$build/$target" "$work" "$root/fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 >"$build/$target.log" 2>&1); then
    echo "$target FAILED; see $build/$target.log"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$build/$target.log" || true
  fi
done
exit $status
