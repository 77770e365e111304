#!/bin/sh
# Opens a generated report in headless Chromium: it renders without an error, its screenshot is
# not blank, and its DOM holds each study's headline figures and SVG charts. At a phone's 390 px
# and at 1280 px a measuring script, injected into a copy of the report (the report itself has
# none), checks that no chart is empty or lacks its title, that no text is drawn below 11 px on
# the phone, that no chart's text runs past its edges or over another text or the worst length's
# triangle, and that the page does not overflow sideways. Printed to PDF, the first page holds
# more than the title and every study starts a page. A map of more than 100 settings, whose page
# opens with the atlas, is measured the same way at both widths, and its failing cells carry their
# titles. Exit status 77 (skipped) without chromium or python3; the PDF checks are skipped without
# pdftoppm (poppler-utils).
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
# 112 settings, some failing by the seeds' lattice, one of them in detail.
"$study" --seeds 0-19999 --spins 300 --odds 430-445 --factor 1-7 --detail 437:7 --progress never \
  --report "$dir/atlas.html" >/dev/null || { echo "FAILED: dravo-study, the atlas"; exit 1; }

# The sandbox cannot start as root; users run it as themselves, with it.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
run_browser() {
  page=$1
  shift
  profile=$(mktemp -d "$dir/profile.XXXXXX")
  "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" $sandbox "$@" "file://$dir/$page"
}
run_browser report.html --window-size=800,1600 --screenshot="$dir/shot.png" >/dev/null 2>"$dir/shot.err" \
  || { echo "FAILED: chromium --screenshot"; cat "$dir/shot.err"; exit 1; }
run_browser report.html --dump-dom >"$dir/dom.html" 2>"$dir/dom.err" \
  || { echo "FAILED: chromium --dump-dom"; cat "$dir/dom.err"; exit 1; }

# The measuring copies: Chromium's window is at least 500 px wide, so the report is laid out in
# a frame of the width asked for, whose script measures it once loaded and writes what it found
# into the page's DOM.
python3 - "$dir" <<'PYTHON'
import html, sys
folder = sys.argv[1]
script = """<script>
const frame = document.getElementById('report');
frame.onload = () => {
  const doc = frame.contentDocument, view = frame.contentWindow;
  const found = {width: view.innerWidth, scrollWidth: doc.documentElement.scrollWidth, small: [], empty: [], untitled: [], cut: [], covered: [], charts: 0};
  for (const svg of doc.querySelectorAll('svg')) {
    found.charts++;
    const name = svg.getAttribute('aria-label') || '(no label)';
    if (!svg.getAttribute('aria-label') || !svg.querySelector('title') || !svg.querySelector('desc')) found.untitled.push(name);
    const marks = [...svg.querySelectorAll('.obs,.exp,.bar,.worst,.cells')].filter(e => { const b = e.getBBox(); return b.width > 0 || b.height > 0; });
    if (marks.length === 0) found.empty.push(name);
    const scale = svg.getScreenCTM().a;
    // Boxes in the chart's own units, rotated texts turned as drawn.
    const toChart = svg.getScreenCTM().inverse();
    const box = e => {
      const b = e.getBBox(), m = toChart.multiply(e.getScreenCTM());
      const corners = [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]]
        .map(([x, y]) => [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f]);
      const xs = corners.map(c => c[0]), ys = corners.map(c => c[1]);
      return {left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys)};
    };
    const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const edges = svg.viewBox.baseVal, texts = [...svg.querySelectorAll('text')].map(t => [t, box(t)]);
    for (const [t, b] of texts)
      if (b.left < edges.x - 0.5 || b.top < edges.y - 0.5 || b.right > edges.x + edges.width + 0.5 || b.bottom > edges.y + edges.height + 0.5)
        found.cut.push(name + ': ' + t.textContent);
    for (let i = 0; i < texts.length; i++)
      for (let j = i + 1; j < texts.length; j++)
        if (meet(texts[i][1], texts[j][1])) found.covered.push(name + ': ' + texts[i][0].textContent + ' / ' + texts[j][0].textContent);
    for (const mark of svg.querySelectorAll('path.worst'))
      for (const [t, b] of texts)
        if (meet(box(mark), b)) found.covered.push(name + ': the triangle / ' + t.textContent);
    for (const t of svg.querySelectorAll('text')) {
      const px = parseFloat(view.getComputedStyle(t).fontSize) * scale;
      if (px < 11) found.small.push(name + ': ' + t.textContent + ' at ' + px.toFixed(1) + ' px');
    }
  }
  for (const e of doc.body.querySelectorAll('*')) {
    if (e.closest('svg') || ![...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim())) continue;
    const px = parseFloat(view.getComputedStyle(e).fontSize);
    if (px < 11) found.small.push(e.tagName + ': ' + e.textContent.slice(0, 40) + ' at ' + px + ' px');
  }
  const out = document.createElement('pre');
  out.id = 'measured';
  out.textContent = JSON.stringify(found);
  document.body.appendChild(out);
};
</script>"""
for name in ("report", "atlas"):
    page = open(f"{folder}/{name}.html").read()
    assert "<script" not in page, f"the {name} page holds a script"
    for width in (390, 1280):
        frame = f'<iframe id="report" style="width:{width}px;height:40000px;border:0" srcdoc="{html.escape(page)}"></iframe>'
        open(f"{folder}/measure-{name}-{width}.html", "w").write(f"<!DOCTYPE html><html><body style=\"margin:0\">{frame}{script}</body></html>")
PYTHON
for name in report atlas; do
  for width in 390 1280; do
    run_browser measure-$name-$width.html --window-size=1300,2000 --dump-dom >"$dir/measure-$name-$width.html.dom" \
      2>"$dir/measure-$name-$width.err" || { echo "FAILED: chromium --dump-dom of $name at $width px"; cat "$dir/measure-$name-$width.err"; exit 1; }
  done
done
run_browser atlas.html --dump-dom >"$dir/atlas-dom.html" 2>"$dir/atlas-dom.err" \
  || { echo "FAILED: chromium --dump-dom of the atlas"; cat "$dir/atlas-dom.err"; exit 1; }
run_browser report.html --no-pdf-header-footer --print-to-pdf="$dir/report.pdf" >/dev/null 2>"$dir/pdf.err" \
  || { echo "FAILED: chromium --print-to-pdf"; cat "$dir/pdf.err"; exit 1; }
run_browser atlas.html --no-pdf-header-footer --print-to-pdf="$dir/atlas.pdf" >/dev/null 2>"$dir/atlas-pdf.err" \
  || { echo "FAILED: chromium --print-to-pdf of the atlas"; cat "$dir/atlas-pdf.err"; exit 1; }
pdf_pages=""
if command -v pdftoppm >/dev/null; then
  pdftoppm -r 30 -png "$dir/report.pdf" "$dir/page" || { echo "FAILED: pdftoppm"; exit 1; }
  pdftoppm -r 30 -png "$dir/atlas.pdf" "$dir/atlas-page" || { echo "FAILED: pdftoppm of the atlas"; exit 1; }
  pdf_pages=$(ls "$dir"/page-*.png | sort)
else
  echo "pdftoppm is not installed: the printed pages are not checked"
fi

python3 - "$dir" $pdf_pages <<'PYTHON'
import glob, html, json, re, struct, sys, zlib

folder = sys.argv[1]
pages = sys.argv[2:]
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
    # A figure to the place of its standard error's third significant figure, at least 4 decimals.
    def printed(figure, value):
        error = study[figure]["standard_error"]
        places = 4 if not error else max(4, min(15, 2 - int(f"{error:.2e}".split("e")[1])))
        return f"{study[figure][value]:.{places}f}"
    figures = [f"Odds 1/{study['odds']}, factor {study['factor']}", f"{study['jackpots']} jackpots",
               printed("spins_per_jackpot", "observed"), printed("spins_per_jackpot", "expected"),
               printed("variation_share", "observed"), printed("mean_chain_length", "observed")]
    for figure in figures:
        if figure not in section:
            failures.append(f"{name}: no '{figure}'")
    if section.count("<svg") < 1 or section.count("</svg>") != section.count("<svg"):
        failures.append(f"{name}: {section.count('<svg')} charts")
    if "<circle" not in section or "<polyline" not in section or "<rect" not in section:
        failures.append(f"{name}: a chart has nothing drawn")

# Every point of the overview names its setting in full, in a tooltip (an SVG <title>), and so
# does the settings axis: 1/100 ×7, not 1/100.
document = json.load(open(f"{folder}/study.json"))
labels = [f"1/{s['odds']} ×{s['factor']}" for s in studies]
overview = dom.split('<section class="study"')[0]
titled = [(html.unescape(t), marks) for t, marks in re.findall(r'<g><title>([^<]*)</title>(.*?)</g>', overview)]
for title, marks in titled:
    if not any(title.startswith(label + ":") or title.startswith(label + ",") for label in labels):
        failures.append(f"a point's tooltip names no setting: '{title}'")
dots = overview.count('class="obs dot"')
if dots != 3 * len(studies) or sum(marks.count('class="obs dot"') for _, marks in titled) != dots:
    failures.append(f"{dots} dots in the overview, not every one with its tooltip")
tests = sum(1 for title, _ in titled if "p-value" in title)
if tests != document["fairness"]["tests"]:
    failures.append(f"{tests} tooltips on the fairness map for {document['fairness']['tests']} tests")
for label in labels:
    if f">{label}</text>" not in html.unescape(overview):
        failures.append(f"the settings axis does not name '{label}'")

for name, least in (("report", 3 * len(studies)), ("atlas", 2 + 3)):
  for width in (390, 1280):
    dom = open(f"{folder}/measure-{name}-{width}.html.dom").read()
    match = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
    width = f"{name}, {width}" if name != "report" else width
    if not match:
        failures.append(f"{width} px: the measuring script did not run")
        continue
    found = json.loads(html.unescape(match.group(1)))
    if str(found["width"]) != str(width).split(", ")[-1]:
        failures.append(f"{width} px: the window is {found['width']} px wide")
    if found["scrollWidth"] > found["width"]:
        failures.append(f"{width} px: the page is {found['scrollWidth']} px wide, it overflows sideways")
    if found["charts"] < least:
        failures.append(f"{width} px: {found['charts']} charts")
    for name in found["empty"]:
        failures.append(f"{width} px: chart '{name}' has nothing drawn")
    for name in found["untitled"]:
        failures.append(f"{width} px: chart '{name}' lacks its title or description")
    for text in found["cut"]:
        failures.append(f"{width} px: text cut off at a chart's edge: {text}")
    for texts in found["covered"]:
        failures.append(f"{width} px: texts drawn over each other: {texts}")
    if str(width).endswith("390"):
        for small in found["small"][:10]:
            failures.append(f"{width} px: text too small: {small}")

# The atlas: its picture first, each failing cell titled with its setting and test, the failures
# by length, and the one section asked for.
atlas = open(f"{folder}/atlas-dom.html").read()
if atlas.find("<h2>The atlas</h2>") < 0 or atlas.find("<h2>The atlas</h2>") > atlas.find("<svg"):
    failures.append("the atlas page does not open with the atlas")
marked = re.search(r'<g class="failing"[^>]*>(.*?)</g>', atlas, re.S)
cells = re.findall(r'<rect [^>]*><title>([^<]*)</title></rect>', marked.group(1)) if marked else []
if not cells or not all(re.match(r"1/4[34][0-9] \u00d7[0-9]+: (base|raised) dry spells|1/4[34][0-9] \u00d7[0-9]+: chain length|1/4[34][0-9] \u00d7[0-9]+: lottery", html.unescape(c)) for c in cells):
    failures.append(f"the atlas's {len(cells)} failing cells do not each name their setting and test")
if atlas.count('<section class="study"') != 1 or 'id="study-437-7"' not in atlas:
    failures.append("the atlas page has not the one section --detail asked for")
if "Where the failures fall" not in atlas:
    failures.append("the atlas page does not show where the failures fall")

# Printed: the first page holds more than the title, no page is blank, and every study starts
# a page of its own (so the pages are at least one more than the studies, the overview first)
# and takes one page, or two at most for all studies together.
def ink(path):
    width, height, step, rows = pixels(path)
    return sum(1 for row in rows for i in range(0, len(row), step) if sum(row[i:i + 3]) < 600) / (width * height)
if pages:
    if not len(studies) + 1 <= len(pages) <= len(studies) + 2:
        failures.append(f"printed on {len(pages)} pages for {len(studies)} studies and the overview")
    for number, page in enumerate(pages, 1):
        share = ink(page)
        if share < (0.03 if number == 1 else 0.002):
            failures.append(f"printed page {number} is nearly empty: {share:.4f} of it inked")

# The atlas printed: its first page holds the picture, and the section asked for starts a page.
atlas_pages = sorted(glob.glob(f"{folder}/atlas-page-*.png"))
if pages and (len(atlas_pages) < 2 or ink(atlas_pages[0]) < 0.03):
    failures.append(f"the atlas printed on {len(atlas_pages)} pages, its first nearly empty")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
PYTHON
