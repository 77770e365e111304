#!/bin/sh
# Opens a generated report in headless Chromium: it renders without an error, its screenshot is
# not blank, and its DOM holds each study's headline figures and SVG charts. Exit status 77
# (skipped) without chromium or python3.
#
# Usage: report_browser_test.sh DRAVO_STUDY
set -u
study=$1
browser=${CHROMIUM:-$(command -v chromium)} || { echo "skipped: chromium is not installed"; exit 77; }
[ -n "$browser" ] || { echo "skipped: chromium is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$study" --seeds 0-199 --odds 100,391 --factor 7 --spins 50000 --progress never \
  --format json --output "$dir/study.json" --report "$dir/report.html" || { echo "FAILED: dravo-study"; exit 1; }

# The sandbox cannot start as root; users run it as themselves, with it.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
run_browser() {
  profile=$(mktemp -d "$dir/profile.XXXXXX")
  "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" $sandbox "$@" "file://$dir/report.html"
}
run_browser --window-size=800,1600 --screenshot="$dir/shot.png" >/dev/null 2>"$dir/shot.err" \
  || { echo "FAILED: chromium --screenshot"; cat "$dir/shot.err"; exit 1; }
run_browser --dump-dom >"$dir/dom.html" 2>"$dir/dom.err" \
  || { echo "FAILED: chromium --dump-dom"; cat "$dir/dom.err"; exit 1; }

python3 - "$dir" <<'PYTHON'
import json, struct, sys, zlib

folder = sys.argv[1]
failures = []

# Chromium logs its own environment (no D-Bus here, say) at ERROR level; only what concerns
# the page counts.
for name in ("shot.err", "dom.err"):
    for line in open(f"{folder}/{name}", errors="replace"):
        if "report.html" in line or "CONSOLE" in line or "Uncaught" in line or "net::ERR" in line:
            failures.append(f"{name}: {line.strip()}")

def pixels(path):
    """The decoded rows of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and colour in (2, 6), f"depth {depth}, colour type {colour}"
    step = 3 if colour == 2 else 4
    raw, stride, rows, previous = zlib.decompress(idat), width * step, [], bytearray(width * step)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, step, rows

width, height, step, rows = pixels(f"{folder}/shot.png")
colours = {row[i:i + 3] for row in rows[::8] for i in range(0, len(row), step * 4)}
if (width, height) != (800, 1600):
    failures.append(f"screenshot is {width}x{height}")
if len(colours) < 3:
    failures.append(f"screenshot is blank: {len(colours)} colours")

dom = open(f"{folder}/dom.html").read()
studies = json.load(open(f"{folder}/study.json"))["studies"]
sections = dom.split('<section class="study"')[1:]
if len(sections) != len(studies):
    failures.append(f"{len(sections)} study sections for {len(studies)} studies")
for study, section in zip(studies, sections):
    name = f"1/{study['odds']} factor {study['factor']}"
    figures = [f"Odds 1/{study['odds']}, factor {study['factor']}", f"{study['jackpots']} jackpots",
               f"{study['spins_per_jackpot']['observed']:.4f}", f"{study['spins_per_jackpot']['expected']:.4f}",
               f"{study['variation_share']['observed']:.4f}", f"{study['mean_chain_length']['observed']:.4f}"]
    for figure in figures:
        if figure not in section:
            failures.append(f"{name}: no '{figure}'")
    if section.count("<svg") < 1 or section.count("</svg>") != section.count("<svg"):
        failures.append(f"{name}: {section.count('<svg')} charts")
    if "<circle" not in section or "<polyline" not in section or "<rect" not in section:
        failures.append(f"{name}: a chart has nothing drawn")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
PYTHON
