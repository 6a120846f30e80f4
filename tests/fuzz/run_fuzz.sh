#!/usr/bin/env bash
# Runs one libFuzzer target, writing only below WORK (in the build folder).
#   run_fuzz.sh regressions FUZZER WORK DIR...   every file of the DIRs once
#   run_fuzz.sh explore FUZZER WORK SECONDS MAX_LEN DIR...
#       mutates a copy of the DIRs' files for SECONDS; fails on a crash, a
#       leak, a time-out (10 s per input) or an out-of-memory (2 GiB)
set -uo pipefail
mode=$1 fuzzer=$2 work=$3
shift 3
name=$(basename "$fuzzer")
limits=(-timeout=10 -rss_limit_mb=2048)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
# Stack traces with names, from whichever symbolizer the machine has.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[[ -n $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_SYMBOLIZER_PATH=$symbolizer
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$work"
# The fuzzer runs inside the artifacts folder: every path absolute.
fuzzer=$(realpath "$fuzzer") work=$(realpath "$work")
rm -rf "$work/artifacts"
mkdir -p "$work/artifacts"

case "$mode" in
  regressions)
    failed=() count=0
    for dir in "$@"; do
      [[ -d $dir ]] || continue
      dir=$(realpath "$dir")
      while IFS= read -r -d '' file; do
        count=$((count + 1))
        log="$work/artifacts/$(basename "$file").log"
        if ! (cd "$work/artifacts" && timeout 120 "$fuzzer" "${limits[@]}" "$file") >"$log" 2>&1; then
          failed+=("$file")
          echo "FAILED: $file"
          grep -E "ERROR|check failed|runtime error|terminate called|what\(\)|SUMMARY|#[0-9]+ 0x[0-9a-f]+ in" "$log" | head -12
        fi
      done < <(find "$dir" -type f -print0 | sort -z)
    done
    echo "$name: $count inputs, ${#failed[@]} failing"
    ((${#failed[@]} == 0))
    ;;
  explore)
    seconds=$1 max_len=$2
    shift 2
    corpus="$work/corpus"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    for dir in "$@"; do
      [[ -d $dir ]] && find "$dir" -type f -exec cp {} "$corpus/" \;
    done
    log="$work/explore.log"
    (cd "$work/artifacts" && timeout $((seconds + 120)) "$fuzzer" "${limits[@]}" -max_len="$max_len" \
      -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$corpus") >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    echo "$name: ${runs:-?} runs in ${seconds} s, ${rate:-?} exec/s, corpus $(find "$corpus" -type f | wc -l) inputs" |
      tee "$work/summary.txt"
    if ((rc != 0)); then
      echo "FAILED (exit $rc); the input that failed is in $work/artifacts/:"
      ls "$work/artifacts/"
      grep -E "ERROR|check failed|runtime error|terminate called|what\(\)|SUMMARY|#[0-9]+ 0x[0-9a-f]+ in" "$log" | head -30
      exit 1
    fi
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
