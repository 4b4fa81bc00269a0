#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang (build-fuzz) and runs
# each for a while, as many at a time as there are cores.
#
#   bash scripts/fuzz.sh [--seconds N] [TARGET ...]
#
# TARGET is a program's name without "_fuzzer" (e.g. ini_file); default:
# all of them, N seconds each (default 300). Each works on its own corpus
# in build-fuzz/corpus/<name>, topped up from the seeds in fuzz/corpus/<name>
# (which stay as they are), and leaves what it finds (crash-, leak-, oom-,
# timeout- files) in build-fuzz/findings/<name>/, emptied when it starts.
# Prints a table of the runs; exits 1 when any program found something.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '5,12s/^# \{0,1\}//p' "$0"; }

seconds=300
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "Unknown option: $1" >&2; usage >&2; exit 2 ;;
    *) targets+=("${1%_fuzzer}"); shift ;;
  esac
done
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "--seconds takes a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi

all_targets=()
for source in fuzz/*_fuzzer.cc; do
  name="${source##*/}"
  all_targets+=("${name%_fuzzer.cc}")
done
if [ "${#targets[@]}" -eq 0 ]; then
  targets=("${all_targets[@]}")
fi
for target in "${targets[@]}"; do
  if [ ! -f "fuzz/${target}_fuzzer.cc" ]; then
    echo "No fuzz target '$target'; there are: ${all_targets[*]}" >&2
    exit 2
  fi
done

bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQEL_FUZZ=ON -DQEL_WERROR=ON -DQEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target qel_fuzzers

# Inputs up to this size; the version readers need room for a small image.
# The slow programs (a whole engine run, many file reads) reach long inputs
# only in hours while libFuzzer grows the length limit step by step: they
# get the whole length from the start.
options_of() {
  case "$1" in
    version_info) echo -max_len=16384 ;;
    server_config | ini_file) echo -max_len=4096 -len_control=0 ;;
    *) echo -max_len=4096 ;;
  esac
}

# Runs one program; its output goes to build-fuzz/logs/<name>.log.
run_target() {
  local target="$1"
  local corpus="build-fuzz/corpus/$target"
  local findings="build-fuzz/findings/$target"
  mkdir -p "$corpus" "build-fuzz/logs"
  rm -rf "$findings"
  mkdir -p "$findings"
  local seed
  for seed in "fuzz/corpus/$target"/*; do
    [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
  done
  UBSAN_OPTIONS=print_stacktrace=1 "build-fuzz/bin/${target}_fuzzer" \
    -max_total_time="$seconds" $(options_of "$target") -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    >"build-fuzz/logs/$target.log" 2>&1
}

echo "Fuzzing ${targets[*]}: ${seconds} s each, $(nproc) at a time"
declare -A status
declare -A pids
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  pids[$target]=$!
  running=$((running + 1))
done
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then status[$target]=0; else status[$target]=$?; fi
done

stat_of() {
  grep -m1 "^stat::$2:" "build-fuzz/logs/$1.log" | awk '{print $2}' || true
}

artifacts_of() {
  local artifact
  for artifact in build-fuzz/findings/"$1"/{crash,leak,oom,timeout}-*; do
    if [ -e "$artifact" ]; then echo "$artifact"; fi
  done
}

failed=0
printf '\n%-18s %12s %8s %12s %9s\n' target executions exec/s corpus findings
for target in "${targets[@]}"; do
  found="$(artifacts_of "$target" | wc -l)"
  # libFuzzer's own count: the working folder also keeps inputs it has since reduced.
  corpus_size="$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "build-fuzz/logs/$target.log" | tail -1 | cut -d' ' -f2 || true)"
  executions="$(stat_of "$target" number_of_executed_units)"
  speed="$(stat_of "$target" average_exec_per_sec)"
  printf '%-18s %12s %8s %12s %9s\n' "$target" "${executions:--}" "${speed:--}" "${corpus_size:--}" "$found"
  if [ "$found" -gt 0 ] || [ "${status[$target]}" -ne 0 ]; then failed=1; fi
done

if [ "$failed" -ne 0 ]; then
  echo
  for target in "${targets[@]}"; do
    artifacts="$(artifacts_of "$target")"
    if [ "${status[$target]}" -eq 0 ] && [ -z "$artifacts" ]; then continue; fi
    echo "$target exited with status ${status[$target]}; its output: build-fuzz/logs/$target.log"
    for artifact in $artifacts; do
      echo "  finding: $artifact"
      echo "  reproduce: build-fuzz/bin/${target}_fuzzer $artifact"
    done
  done
  exit 1
fi
