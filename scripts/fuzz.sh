#!/usr/bin/env bash
# Fuzzes every parser with libFuzzer: configures build-fuzz with clang 14
# (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer), builds the
# harnesses of tests/fuzz and runs each for FUZZ_SECONDS (default 60) on a
# copy of its seed corpus. New corpus entries and crash reproducers stay in
# build-fuzz/fuzz-run/<harness>/; the repository's corpus is not touched.
#
#   scripts/fuzz.sh [HARNESS...]        (default: every harness)
#
# Environment: FUZZ_SECONDS, FUZZ_BUILD (build tree, default build-fuzz),
# FUZZ_BUILD_JOBS (default 1), FUZZ_ARGS (extra libFuzzer options), FUZZ_LEAKS
# (default 1; 0 turns leak detection off, per input and at exit).
# Prints per harness: executions, executions per second, crashes found.
# Exits 1 when a harness found a crash.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_BUILD_JOBS:-1}"

all=(fuzz_filmjson fuzz_programmejson fuzz_messagejson fuzz_progressmessages
     fuzz_filmsetvideos fuzz_tmdb fuzz_liens fuzz_ipecho
     fuzz_urlencoded fuzz_multipart fuzz_serverjson)
if [ $# -gt 0 ]; then harnesses=("$@"); else harnesses=("${all[@]}"); fi

# The libraries get the sanitizers and coverage without libFuzzer's main;
# tests/fuzz links the harnesses with -fsanitize=fuzzer.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVEL_SANITIZE=OFF -DTARVEL_BUILD_TESTS=ON -DTARVEL_BUILD_BENCH=OFF \
  -DTARVEL_FUZZ_LIBFUZZER=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j"$jobs" --target "${harnesses[@]}"

leaks="${FUZZ_LEAKS:-1}"
export ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

results=()
found=0
for h in "${harnesses[@]}"; do
  run="$build/fuzz-run/$h"
  mkdir -p "$run/corpus" "$run/artifacts"
  # The seeds join whatever earlier runs found.
  cp -n "$root/tests/fuzz/corpus/$h/"* "$run/corpus/" 2>/dev/null || true
  # The catalogue-site reader is seeded by its test pages as well.
  if [ "$h" = fuzz_filmsetvideos ]; then
    cp -n "$root/tests/scraping/fixtures/filmsetvideos/"* "$run/corpus/" 2>/dev/null || true
  fi
  touch "$run/.debut"
  echo "== $h: ${seconds} s"
  set +e
  # shellcheck disable=SC2086
  "$build/bin/fuzz/$h" -max_total_time="$seconds" -print_final_stats=1 -detect_leaks="$leaks" \
    -artifact_prefix="$run/artifacts/" ${FUZZ_ARGS:-} "$run/corpus" >"$run/log.txt" 2>&1
  status=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log.txt" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$run/log.txt" | tail -1)
  crashes=$(find "$run/artifacts" -type f -newer "$run/.debut" | wc -l)
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  [ "$crashes" -gt 0 ] && found=1
  line=$(printf '%-24s executions %12s  exec/s %8s  crashes %d' "$h" "${execs:-?}" "${rate:-?}" \
         "$crashes")
  echo "$line"
  if [ "$crashes" -gt 0 ]; then
    echo "   log: $run/log.txt"
    find "$run/artifacts" -type f -newer "$run/.debut" -printf '   reproducer: %p\n'
  fi
  results+=("$line")
done

echo
echo "== summary (${seconds} s each)"
printf '%s\n' "${results[@]}"
exit "$found"
