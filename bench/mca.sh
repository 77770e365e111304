#!/usr/bin/env bash
# The quiet play's hot loops through llvm-mca (Debian's llvm-19): compiles
# src/engine/avx512/quiet_play.cpp to assembly as the release build does, the loops' bounds
# marked (DRAVO_MCA_BEGIN/END in src/engine/quiet_events.h, empty asm statements that change
# nothing else of the code), takes each marked loop whole, in the order the compiler laid it out
# (the part before the marked top of the loop too), and prints llvm-mca's summary of each: the
# cycles an iteration in a steady state, and the resources that bound it.
# Usage: bench/mca.sh [-mcpu=CPU] [more llvm-mca options]   (default -mcpu=znver5; llvm-mca-19
# gives znver4 the same figures). The assembly is g++'s, as the release build's is; MCA names
# the llvm-mca, and MCA_FULL=1 adds llvm-mca's whole report. A loop with branches inside (the walk) is taken as
# its laid-out path, each branch falling through: a guide to that path's cost, no more.
set -euo pipefail
cd "$(dirname "$0")/.."
mca=${MCA:-llvm-mca-19}
command -v "$mca" >/dev/null || { echo "mca.sh: $mca is missing (apt-get install llvm-19)" >&2; exit 1; }
options=("$@")
[[ " ${options[*]} " == *" -mcpu="* ]] || options=(-mcpu=znver5 "${options[@]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The flags are those src/engine/CMakeLists.txt gives the AVX-512 files, at the release level.
g++ -std=c++20 -O3 -DNDEBUG -DDRAVO_MCA_REGIONS=1 -mavx512f -mavx512bw -mpopcnt -mbmi -mbmi2 -Isrc \
  -S -o "$work/quiet_play.s" src/engine/avx512/quiet_play.cpp
python3 - "$work/quiet_play.s" "$work/loops.s" <<'PY'
# Each marked loop as one straight region. Where the compiler rotated the loop, its marked end
# comes before its top: the loop is then the top up to its jump back, the lines from that jump's
# label to the end mark, and those from the end mark to the top (the loop's own count).
import re, subprocess, sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if not re.match(r"\s*\.(loc|cfi_|p2align)", l)]
marks = [(i, m.group(1), m.group(2)) for i, l in enumerate(lines) if (m := re.search(r"LLVM-MCA-(BEGIN|END) (\S+)", l))]
labels = {l[:-1]: i for i, l in enumerate(lines) if re.match(r"\.L\w+:$", l)}
functions = [(i, l[:-1]) for i, l in enumerate(lines) if re.match(r"[A-Za-z_][\w.]*:$", l)]
def demangled(symbol):
    return subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip().split("(")[0]
out, seen = [], {}
for k, (b, kind, name) in enumerate(marks):
    if kind != "BEGIN":
        continue
    # Rotated: the mark just before the top is this loop's end, a few lines up.
    e, kind_before, name_before = marks[k - 1] if k > 0 else (0, "", "")
    if not (kind_before == "END" and name_before == name and b - e < 20):
        body = lines[b + 1:next(i for i, kd, n in marks[k + 1:] if n == name and kd == "END")]
    else:
        body = []
        for j in range(b + 1, len(lines)):
            body.append(lines[j])
            m = re.match(r"\s+j\w+\s+(\.L\w+)$", lines[j])
            if m and m.group(1) in labels and labels[m.group(1)] < e:
                body += lines[labels[m.group(1)]:e] + lines[e + 1:b]
                break
    where = demangled(max((f for f in functions if f[0] < b), default=(0, "?"))[1])
    seen[name] = seen.get(name, 0) + 1
    region = f"{name}#{seen[name]} in {where}".replace(" ", "_")
    out += [f"# LLVM-MCA-BEGIN {region}"] + [l for l in body if "LLVM-MCA" not in l and not re.match(r"\.L\w+:$", l)] + [f"# LLVM-MCA-END {region}"]
open(sys.argv[2], "w").write("\n".join(out) + "\n")
PY
# One line a loop: its instructions, the cycles an iteration over llvm-mca's 100, and the bound
# from the resources alone (block reciprocal throughput).
"$mca" "${options[@]}" "$work/loops.s" 2>"$work/mca.err" >"$work/mca.out" || { cat "$work/mca.err" >&2; exit 1; }
printf '%-52s %12s %10s %12s\n' loop instructions cycles "resources"
awk '/^\[[0-9]+\] Code Region - / { sub(/^\[[0-9]+\] Code Region - /, ""); name = $0 }
     /^Iterations:/ { n = $2 } /^Instructions:/ { i = $2 } /^Total Cycles:/ { c = $3 }
     /^Block RThroughput:/ { printf "%-52s %12.1f %10.1f %12.1f\n", name, i / n, c / n, $3 }' "$work/mca.out"
[ -z "${MCA_FULL:-}" ] || cat "$work/mca.out"
