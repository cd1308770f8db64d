#!/usr/bin/env bash
# The libFuzzer targets (fuzz/README.md). Three uses:
#   scripts/fuzz.sh            CI's pass: builds with clang under AddressSanitizer
#                              and UndefinedBehaviorSanitizer, runs the kept
#                              corpus fuzz/corpus/TARGET of every target, then
#                              fuzzes each for a short bounded time from it.
#   scripts/fuzz.sh --long     a long run: every target on FUZZ_JOBS cores until
#                              FUZZ_RUNS inputs (over its FUZZ_WORKERS
#                              processes) or FUZZ_SECONDS; what it finds
#                              new is merged, minimised, into fuzz/corpus/.
#   scripts/fuzz.sh --report   for each target: runs and runs/s of a short run,
#                              and the share of its program's source lines that
#                              the kept corpus reaches beside the share the test
#                              suite reaches (clang source-based coverage).
# Crashes land in build-fuzz*/artifacts/; the script fails when any target
# found one. A run is repeatable: a fixed seed and a fixed number of inputs.
#   FUZZ_SECONDS  time bound per target (CI pass: 20; --long: 3600; --report: 20)
#   FUZZ_RUNS     inputs per target (CI pass: about the time bound's worth;
#                 --long: 10000000)
#   FUZZ_JOBS     cores of a long run (default 4)
#   FUZZ_WORKERS  fuzzing processes per target in a long run (default 1); they
#                 share FUZZ_RUNS between them and their finds are merged
#   FUZZ_SANITIZERS  sanitizers besides fuzzer (default address,undefined;
#                 --long: undefined, three times faster on the program targets;
#                 CI's pass replays what it found under both)
#   FUZZ_CPUS     the processors to use ("0-5 8", default all): a long run
#                 puts each worker on one of them in turn, the other passes
#                 run on the last; give two long runs at once lists of their own
#   FUZZ_SEED     the seed (default 1)
#   FUZZ_TARGETS  the targets (default: all)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-ci}"
case "$mode" in
  ci | --long | --report) ;;
  *) echo "usage: scripts/fuzz.sh [--long | --report]" >&2; exit 2 ;;
esac
seed="${FUZZ_SEED:-1}"
kept="$root/fuzz/corpus"

# build DIR SANITIZERS [extra compile flags]: configures and builds the targets.
build() {
  local dir="$1" san="$2" extra="${3:-}"
  local flags="-fsanitize=fuzzer-no-link${san:+,$san} -fno-sanitize-recover=undefined"
  flags+=" -fno-omit-frame-pointer -fsanitize-coverage-ignorelist=$root/fuzz/coverage-ignore.txt $extra"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPC_BUILD_FUZZ=ON -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCH=OFF -DPC_FUZZ_SANITIZERS="$san" \
    -DPC_WERROR=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target fuzz_all graph_files >/dev/null
}

# targets DIR: the targets to run, from FUZZ_TARGETS or the build.
targets() {
  if [ -n "${FUZZ_TARGETS:-}" ]; then echo "$FUZZ_TARGETS"; else (cd "$1/fuzz" && ls fuzz_* | grep -v '\.'); fi
}

# Inputs per target of CI's pass: about its time bound's worth on this
# machine, so that a slower one runs a prefix of the same inputs.
ci_runs_of() {
  case "$1" in
    fuzz_fat | fuzz_graph_files | fuzz_terminal_keys | fuzz_key_script) echo 300000 ;;
    fuzz_viewr) echo 1000 ;;
    fuzz_velm | fuzz_tarn) echo 300 ;;
    *) echo 20000 ;;
  esac
}

# stat FILE NAME: a final statistic of a libFuzzer log.
stat() { sed -n "s/^stat::$2: *//p" "$1" | tail -1; }

# fuzz DIR TARGET RUNS SECONDS CORPUS...: one libFuzzer process, its log in
# DIR/logs/TARGET.log (TARGET.wN.log for worker N of a long run, which also
# takes seed + N). The first corpus directory takes what it finds. The
# process, its fork server and the program runs share one processor, `cpu`:
# they take turns, and a turn handed to another processor cost a wake-up
# across processors, half of what a forked run costs besides the program.
fuzz() {
  local dir="$1" t="$2" runs="$3" seconds="$4"; shift 4
  local log="$t${worker:+.w$worker}" s="$((seed + ${worker:-0}))"
  mkdir -p "$dir/logs" "$dir/artifacts"
  (cd "$dir" && taskset -c "${cpu:-0}" "./fuzz/$t" -seed="$s" -runs="$runs" -max_total_time="$seconds" -timeout=20 \
     -rss_limit_mb=4096 -artifact_prefix="$dir/artifacts/$log-" -print_final_stats=1 "$@" \
     >"$dir/logs/$log.log" 2>&1)
}

failed=0
# The processors to run on, from FUZZ_CPUS ("0-5 8 10-11"; default all).
cpus=()
for r in ${FUZZ_CPUS:-0-$(($(nproc) - 1))}; do
  cpus+=($(seq "${r%-*}" "${r#*-}"))
done
# The sequential passes run on the last of them.
cpu="${cpus[-1]}"
report_failure() {
  echo "fuzz: $1 FAILED, see $2 and $(dirname "$2")/../artifacts/"
  tail -40 "$2"
  failed=1
}

case "$mode" in
ci)
  dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
  seconds="${FUZZ_SECONDS:-20}"
  build "$dir" "${FUZZ_SANITIZERS:-address,undefined}"
  for t in $(targets "$dir"); do
    # One run a target: libFuzzer first runs every input of the kept corpus
    # as it stands (each must pass), then fuzzes from it; what it finds stays
    # in the build tree. The inputs count those of the kept corpus.
    kept_inputs=0; from=()
    if [ -d "$kept/$t" ]; then kept_inputs=$(ls "$kept/$t" | wc -l); from=("$kept/$t"); fi
    runs="${FUZZ_RUNS:-$(ci_runs_of "$t")}"
    echo "fuzz: $t, the $kept_inputs kept inputs, then $runs inputs (at most ${seconds}s)"
    rm -rf "$dir/corpus/$t"; mkdir -p "$dir/corpus/$t"
    # VELM runs in the fuzzer's process: here each of its inputs also runs in
    # a forked child, and the two runs must end alike (fuzz/README.md).
    if [ "$t" = fuzz_velm ]; then export FUZZ_CHECK_RESET=1; else unset FUZZ_CHECK_RESET; fi
    fuzz "$dir" "$t" "$((kept_inputs + runs))" "$seconds" "$dir/corpus/$t" "${from[@]}" ||
      report_failure "$t" "$dir/logs/$t.log"
  done
  unset FUZZ_CHECK_RESET
  ;;

--long)
  dir="${FUZZ_BUILD_DIR:-$root/build-fuzz-long}"
  build "$dir" "${FUZZ_SANITIZERS:-undefined}"
  runs="${FUZZ_RUNS:-10000000}" seconds="${FUZZ_SECONDS:-3600}" jobs="${FUZZ_JOBS:-4}"
  workers="${FUZZ_WORKERS:-1}"
  # Each worker of a target runs its share of the inputs.
  share=$(((runs + workers - 1) / workers))
  export dir share seconds seed root kept
  export -f fuzz
  # FUZZ_WORKERS processes per target, FUZZ_JOBS processes at a time, each
  # on a processor of its own while there are enough.
  i=0
  for t in $(targets "$dir"); do
    rm -rf "$dir/corpus/$t"; mkdir -p "$kept/$t"
    for w in $(seq 1 "$workers"); do
      mkdir -p "$dir/corpus/$t/w$w"
      echo "$t $w ${cpus[$((i % ${#cpus[@]}))]}"
      i=$((i + 1))
    done
  done | xargs -P "$jobs" -L1 bash -c \
    't=$0 worker=$1 cpu=$2; echo "fuzz: $t worker $worker, up to $share inputs or ${seconds}s"
     fuzz "$dir" "$t" "$share" "$seconds" "$dir/corpus/$t/w$worker" "$kept/$t" ||
       echo "fuzz: $t worker $worker FAILED"' |
    tee "$dir/long.log"
  grep -q FAILED "$dir/long.log" && failed=1
  for t in $(targets "$dir"); do
    total=0 rate=0
    for w in $(seq 1 "$workers"); do
      log="$dir/logs/$t.w$w.log"
      n="$(stat "$log" number_of_executed_units 2>/dev/null)" r="$(stat "$log" average_exec_per_sec 2>/dev/null)"
      total=$((total + ${n:-0})) rate=$((rate + ${r:-0}))
    done
    echo "fuzz: $t: $total runs, $rate runs/s over $workers worker(s)"
    # The kept corpus grows by what the run found, and is minimised: the
    # fewest inputs, smallest first, that reach all the coverage of both.
    merged="$dir/merged/$t"
    rm -rf "$merged"; mkdir -p "$merged" "$kept/$t"
    # Inputs kept under a name of their own (not libFuzzer's hash of the
    # content) showed a fault or seed a feature: they stay whatever the merge
    # thinks of them.
    if (cd "$dir" && "./fuzz/$t" -merge=1 -timeout=20 -rss_limit_mb=4096 "$merged" "$kept/$t" \
          "$dir/corpus/$t"/w* >"$dir/logs/$t.merge.log" 2>&1); then
      find "$kept/$t" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$merged/" \;
      rm -rf "${kept:?}/$t"; cp -r "$merged" "$kept/$t"
      echo "fuzz: $t: $(ls "$kept/$t" | wc -l) inputs kept"
    else
      report_failure "$t merge" "$dir/logs/$t.merge.log"
    fi
  done
  ;;

--report)
  seconds="${FUZZ_SECONDS:-20}"
  # Instrumented programs started here without a profile name of their own
  # write aside, not into the tree.
  mkdir -p "$root/build-fuzz-cov"
  export LLVM_PROFILE_FILE="$root/build-fuzz-cov/stray-%p.profraw"
  prof="-fprofile-instr-generate -fcoverage-mapping"
  # Runs per second under the sanitizers of CI's pass, from the kept corpus.
  dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
  build "$dir" "${FUZZ_SANITIZERS:-address,undefined}"
  # Source coverage of the corpus replay: a build without sanitizers.
  cov="$root/build-fuzz-cov"
  # The build's own generators are instrumented too: their profiles go aside.
  LLVM_PROFILE_FILE="$cov/build-%p.profraw" build "$cov" "" "$prof"
  # Source coverage of the test suite.
  tests="$root/build-cov-tests"
  CC=clang CXX=clang++ cmake -S "$root" -B "$tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPC_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$prof" -DCMAKE_CXX_FLAGS="$prof" >/dev/null
  # clang 14 refuses a few test sources that g++ takes; the rest still count.
  LLVM_PROFILE_FILE="$tests/build-%p.profraw" cmake --build "$tests" -j"$(nproc)" -- -k \
    >"$tests/build.log" 2>&1 ||
    echo "fuzz: some tests did not build with clang (see $tests/build.log)"
  rm -rf "$tests/profiles"; mkdir -p "$tests/profiles"
  (
    . "$root/scripts/private-display.sh"
    cd "$tests" && LLVM_PROFILE_FILE="$tests/profiles/%p-%4m.profraw" \
      ctest -j"$(nproc)" --timeout 300 >"$tests/ctest.log" 2>&1 ||
      echo "fuzz: some tests failed in the coverage build (see $tests/ctest.log)"
  )
  llvm-profdata merge -sparse "$tests"/profiles/*.profraw -o "$tests/tests.profdata"
  test_objects=("$tests"/bin/* $(find "$tests/tests" -type f -perm -u+x -name '*_tests'))

  # lines PROFDATA "SOURCES" OBJECT...: the share of the lines of SOURCES
  # (files or folders of the tree) that the profile reaches.
  lines() {
    local data="$1" sources=() first="$3" more=()
    for f in $2; do sources+=("$root/$f"); done
    shift 3
    for o in "$@"; do more+=(-object "$o"); done
    llvm-cov report "$first" "${more[@]}" -instr-profile="$data" "${sources[@]}" 2>/dev/null |
      awk '$1 == "TOTAL" { print $(NF-3) }'
  }
  # What a target is there to reach: its program's own folder, or the
  # sources of the platform it reads with.
  sources_of() {
    case "$1" in
      fuzz_velm) echo velm/ ;; fuzz_viewr) echo viewr/ ;; fuzz_tarn) echo tarn/ ;;
      fuzz_fat) echo platform/dos/fat.cpp platform/dos/drives.cpp ;;
      fuzz_graph_files) echo platform/graph/files.cpp ;;
      fuzz_key_script | fuzz_terminal_keys) echo platform/console/keys.cpp ;;
      *) echo platform/console/ ;;
    esac
  }
  printf '%-20s %10s %8s  %8s %8s  %s\n' target runs runs/s corpus tests lines-of
  for t in $(targets "$dir"); do
    rm -rf "$dir/corpus/$t"; mkdir -p "$dir/corpus/$t"
    fuzz "$dir" "$t" 1000000000 "$seconds" "$dir/corpus/$t" "$kept/$t" ||
      report_failure "$t" "$dir/logs/$t.log"
    log="$dir/logs/$t.log"
    rm -rf "$cov/profiles/$t"; mkdir -p "$cov/profiles/$t"
    (cd "$cov" && LLVM_PROFILE_FILE="$cov/profiles/$t/%p-%4m.profraw" \
       "./fuzz/$t" -runs=0 -timeout=20 "$kept/$t" >"$cov/$t.replay.log" 2>&1) ||
      report_failure "$t replay" "$cov/$t.replay.log"
    llvm-profdata merge -sparse "$cov/profiles/$t"/*.profraw -o "$cov/$t.profdata"
    f="$(sources_of "$t")"
    printf '%-20s %10s %8s  %8s %8s  %s\n' "$t" "$(stat "$log" number_of_executed_units)" \
      "$(stat "$log" average_exec_per_sec)" "$(lines "$cov/$t.profdata" "$f" "$cov/fuzz/$t")" \
      "$(lines "$tests/tests.profdata" "$f" "${test_objects[@]}")" "$f"
  done
  ;;
esac
exit $failed
