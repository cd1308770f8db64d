#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time, seeded from the tests' fixtures. Crashes land in
# build-fuzz/artifacts/; the script fails when any target found one.
# Each run is repeatable: a fixed seed and a fixed number of inputs per
# target, so what passes here passes in CI (a slower machine runs a prefix of
# the same inputs within the time bound).
#   FUZZ_SECONDS  the time bound per target (default 120)
#   FUZZ_RUNS     inputs per target (default: about half a minute's worth each)
#   FUZZ_SEED     the seed (default 1)
#   FUZZ_TARGETS  the targets to run (default: all)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-120}"
seed="${FUZZ_SEED:-1}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPC_BUILD_FUZZ=ON -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_all graph_files

targets=(${FUZZ_TARGETS:-$(cd "$dir/fuzz" && ls fuzz_* | grep -v '\.' )})
corpus="$dir/corpus"; artifacts="$dir/artifacts"
mkdir -p "$artifacts"
share="$dir/share/velm"

# seed DIR FILES...: copies existing fixtures into a corpus directory.
seed() {
  local d="$corpus/$1"; shift
  mkdir -p "$d"
  for f in "$@"; do [ -f "$f" ] && cp -f "$f" "$d/" || true; done
}
seed fuzz_graph_files "$share/EGAVGA.BGI" "$share/TRIP.CHR" "$share/LITT.CHR"
seed fuzz_key_script
printf '<Down><Down><Enter><wait:2>x<Esc>' >"$corpus/fuzz_key_script/menu"
printf 'abc<lt><gt><F10><wait:0.125><PGDN><Del>' >"$corpus/fuzz_key_script/names"
printf '<C-Up><A-x><S-F1><c-a-del><A-1><C-->' >"$corpus/fuzz_key_script/modified"
seed fuzz_terminal_keys
printf '\033[A\033[B\033OP\033[15~\033[5~\033[H\033OF\033\033[1;5C' >"$corpus/fuzz_terminal_keys/xterm"
printf '\033[[A\033[[E\033[2~\033[3~x\r\177' >"$corpus/fuzz_terminal_keys/linux"
printf '\033[1;5A\033[6;3~\033O2P\033O1;5Q\033x\033\033[B\033\r\033\303\251' >"$corpus/fuzz_terminal_keys/modified"
seed fuzz_fat
seed fuzz_console_block
if command -v mkfs.fat >/dev/null; then
  img="$(mktemp)"
  for kb in 160 360 720; do
    rm -f "$img"
    mkfs.fat -C -n SEEDVOL "$img" "$kb" >/dev/null
    # The boot sector and the FATs are what the readers look at.
    head -c 8192 "$img" >"$corpus/fuzz_fat/fat12-$kb"
  done
  rm -f "$img"
fi
# The viewer's and the shell's inputs start with a key header: a count
# byte and key bytes (see the targets).
mkdir -p "$corpus/fuzz_viewr" "$corpus/fuzz_velm"
for f in "$root"/tests/files/viewr/*.txt; do
  { printf '\x30\x01\x01\x01\x00\x00\x01\x01\x01\x09\x02\x01\x00'; cat "$f"; } \
    >"$corpus/fuzz_viewr/$(basename "$f")"
done
help="$root/tests/files/velm/help.ini"
for f in "$root"/tests/files/velm/*.mnu "$root"/tests/files/e2e/VELM.MNU "$root"/share/velm/VELM.MNU; do
  [ -f "$f" ] || continue
  out="$corpus/fuzz_velm/$(basename "$(dirname "$f")")-$(basename "$f")"
  # Down, Up, PgDn, PgUp, F1, End, Home, F2 "K" Enter, F4, F3, Enter.
  { printf '\x0e\x02\x01\x06\x05\x09\x08\x07\x0a\x0f\x00\x0c\x0b\x00\x13'; cat "$f"
    printf '\x1e'; cat "$help"; } >"$out"
done

# Inputs per target: about half a minute's worth on a 2026 workstation.
runs_of() {
  case "$1" in
    fuzz_fat) echo 100000 ;;
    fuzz_graph_files | fuzz_terminal_keys) echo 1000000 ;;
    fuzz_key_script) echo 1500000 ;;
    fuzz_viewr) echo 1800 ;;
    fuzz_velm) echo 300 ;;
    *) echo 100000 ;;
  esac
}

failed=0
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  runs="${FUZZ_RUNS:-$(runs_of "$t")}"
  echo "fuzz: $t, $runs inputs (at most ${seconds}s)"
  if ! (cd "$dir" && "./fuzz/$t" -seed="$seed" -runs="$runs" -max_total_time="$seconds" \
        -timeout=20 -rss_limit_mb=4096 \
        -artifact_prefix="$artifacts/$t-" -print_final_stats=1 "$corpus/$t" \
        >"$dir/$t.log" 2>&1); then
    echo "fuzz: $t FAILED, see $dir/$t.log and $artifacts/"
    tail -40 "$dir/$t.log"
    failed=1
  fi
done
exit $failed
