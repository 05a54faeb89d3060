#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and prints their figures.
# Usage: scripts/bench.sh [benchmark name filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVEL_SANITIZE=OFF -DTARVEL_BUILD_TESTS=OFF
cmake --build build/release -j"$jobs" --target bench_http bench_html bench_json bench_sqlforms bench_server_load bench_local bench_grid bench_detail bench_startup bench_mixed_load bench_attack bench_formparser
for b in build/release/bin/bench/bench_*; do
  echo "== $(basename "$b")"
  "$b" --benchmark_filter="${1:-.}"
done
