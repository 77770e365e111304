#!/usr/bin/env bash
# Times the whole dravo process against two C loops (bench/plain_reference.c) on three workloads
# and prints nanoseconds per spin and how many times faster dravo is than each: the fastest plain
# loop (int-typed, the generator inlined) and the faithful model (the machine's 16-bit types, the
# generator through a call). The programs are
# timed in rounds, each a hyperfine run of all three, and the figures are the medians over the
# rounds of each program's fastest run in the round and of their ratios: on a shared machine the
# speed drifts by some 20% within a minute, rounds compare programs that ran close together,
# and the host's interruptions only ever add time, more of it in proportion to a short run than
# to a long one. First checks that
# the model writes the same standard output as dravo. Needs hyperfine and python3, and a build
# with -DDRAVO_BUILD_BENCHMARKS=ON. Usage: bench/compare.sh [--all-cores] [build directory]
#
# BENCH_CORE: the core the programs run on (default 1). On a virtual machine a core whose
# physical twin the host keeps busy slows vector code far more than scalar code, so a ratio is
# best taken on a core where dravo's own time is steady.
#
# --all-cores: dravo runs on every core the shell may use, sharing its long runs among them,
# while the C model stays on one; three longer runs are added, where sharing pays most. The C
# model takes 4 to 13 s on each of those, so they are timed in three rounds of one run each.
set -euo pipefail
all_cores=false
if [ "${1:-}" = --all-cores ]; then
  all_cores=true
  shift
fi
build=${1:-build}
dravo=$build/dravo
exact=$build/bench/plain_reference
plain=$build/bench/plain_loop
for program in "$dravo" "$exact" "$plain"; do
  [ -x "$program" ] || { echo "compare.sh: $program is missing; build with -DDRAVO_BUILD_BENCHMARKS=ON" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "compare.sh: hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${BENCH_CORE:-1}")  # one core for every process
dravo_pin=("${pin[@]}")
$all_cores && dravo_pin=()
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

workloads=("-p -s1 -w2000000 -b" "-p -s1 -n100000000 -m -i" "-p -s1 -x4 -u7 -w20000000 -b")
names=("brief 1/391" "list -m -i" "jackpot-heavy")
rounds=(7 7 7)  # of each workload, with the runs of each program in a round
runs=(3 3 3)
warmups=(1 1 1)
if $all_cores; then
  workloads+=("-p -s1 -w20000000 -b" "-p -s1 -n0 -b" "-p -s1 -x4 -u7 -w200000000 -b")
  names+=("brief x10" "brief 2^32" "jackpot x10")
  rounds+=(3 3 3)
  runs+=(1 1 1)
  warmups+=(0 0 0)
  echo "dravo on $(nproc) cores, the C model on one"
fi
printf '%-14s %12s %12s %12s %9s %9s\n' workload "dravo ns" "plain ns" "model ns" "x plain" "x model"
for i in "${!workloads[@]}"; do
  args=${workloads[$i]}
  # shellcheck disable=SC2086
  "$dravo" $args >"$work/dravo.out" 2>/dev/null
  # shellcheck disable=SC2086
  "$exact" $args >"$work/exact.out"
  # shellcheck disable=SC2086
  "$plain" $args >"$work/plain.out"
  cmp -s "$work/dravo.out" "$work/exact.out" || { echo "compare.sh: the model's output differs for $args" >&2; exit 1; }
  # The plain loop rounds averages as the C library does, which differs at exact ties.
  averages='s/[0-9]*\.[0-9][0-9]*/#/g'
  cmp -s <(sed "$averages" "$work/dravo.out") <(sed "$averages" "$work/plain.out") ||
    { echo "compare.sh: the plain loop's output differs for $args" >&2; exit 1; }
  # The spins: the summary's total, else the -n count.
  spins=$(iconv -f CP932 -t UTF-8 "$work/dravo.out" | sed -n 's/^総回転数：\([0-9]*\).*/\1/p')
  [ -n "$spins" ] || spins=$(sed -n 's/.*-n\([0-9]*\).*/\1/p' <<<"$args")
  for round in $(seq "${rounds[$i]}"); do
    hyperfine -N --warmup "${warmups[$i]}" --runs "${runs[$i]}" --output=null --export-json "$work/round$round.json" \
      "${dravo_pin[*]} $dravo $args" "${pin[*]} $plain $args" "${pin[*]} $exact $args" >/dev/null 2>"$work/hyperfine.err" ||
      { cat "$work/hyperfine.err" >&2; exit 1; }  # its warnings about a noisy machine are left out
  done
  python3 - "$work" "${rounds[$i]}" "$spins" "${names[$i]}" <<'PY'
import json, statistics, sys
work, rounds, spins, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
fastest = [[r["min"] for r in json.load(open(f"{work}/round{k}.json"))["results"]] for k in range(1, rounds + 1)]
ns = [statistics.median(m[p] for m in fastest) * 1e9 / spins for p in range(3)]
ratio = [statistics.median(m[p] / m[0] for m in fastest) for p in (1, 2)]
print(f"{name:<14} {ns[0]:12.3f} {ns[1]:12.3f} {ns[2]:12.3f} {ratio[0]:9.1f} {ratio[1]:9.1f}")
PY
done
# shellcheck disable=SC2086
peak=$(/usr/bin/time -f %M ${dravo_pin[*]} "$dravo" ${workloads[0]} 2>&1 >/dev/null | tail -1) && echo "dravo peak memory, brief run: $peak KiB"
