#!/usr/bin/env python3
"""Opens vellmark-scan's HTML reports in headless Chromium and checks them.

    html_report_browser.py SCAN CHROMIUM DEMO OUT

Writes the reports of the demo mod (with and without --archives), of its
objects packed in a zip archive that a ClientArchives.con mounts, of a copy
of it with a mesh named with markup and quotes, and of a generated mod of
50,000 meshes (hard links to the demo's meshes, so it takes no room), then
for each: loads it with no script error and no policy refusal on the
browser's console, and reads the DOM the browser dumps after sorting and
filtering through the page's address (#meshes-sort=..., #meshes-filter=...)
to see that the rows are the ones a JSON run of the same scan says, in the
order asked for. A screenshot of each report lands in OUT/shots.
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys
import time

BIG_ROWS = 50000
PAGE = 100
MARKUP_NAME = "<img src=x onerror=alert(1)><b>\"q'&amp;.staticmesh"


class Rows(html.parser.HTMLParser):
    """The meshes table's rows (each a <tr data-key>), every tag's name, and
    the body's attributes."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.textures = []
        self._table = None
        self.tags = set()
        self.body = {}
        self.info = ""
        self._row = None
        self._cell = None
        self._in_info = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        if tag == "body":
            self.body = a
        if tag == "div" and a.get("id") in ("meshes", "textures"):
            self._table = a["id"]
        if tag == "tr" and "data-key" in a:
            self._row = {"key": int(a["data-key"]), "problem": a.get("class") == "problem", "cells": []}
        elif tag == "td" and self._row is not None:
            self._cell = {"text": "", "title": a.get("title", "")}
        if tag == "span" and a.get("class") == "info" and self._table == "meshes":
            self._in_info = True

    def handle_endtag(self, tag):
        if tag == "td" and self._row is not None and self._cell is not None:
            self._row["cells"].append(self._cell)
            self._cell = None
        elif tag == "tr" and self._row is not None:
            (self.rows if self._table == "meshes" else self.textures).append(self._row)
            self._row = None
        elif tag == "span":
            self._in_info = False

    def handle_data(self, data):
        if self._cell is not None:
            self._cell["text"] += data
        if self._in_info:
            self.info += data


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def run_scan(scan, args, mod, out):
    with open(out, "wb") as f:
        status = subprocess.run([scan, *args, mod], stdout=f, stderr=subprocess.PIPE).returncode
    if status > 1:
        raise Failed(f"vellmark-scan {' '.join(args)} {mod} exited with {status}")


def expected_rows(scan, args, mod, out):
    """The rows of the same scan, from --format json: by id."""
    run_scan(scan, [*args, "--format", "json"], mod, out)
    rows = {}
    with open(out, encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            r["problem"] = r["read_failed"] or bool(r["findings"])
            rows[r["id"]] = r
    return rows


def chromium(browser, url, *extra, timeout=180):
    # --no-sandbox: as root, chromium refuses to start with its sandbox.
    command = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
               "--enable-logging=stderr", "--v=0", *extra, url]
    started = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    seconds = time.monotonic() - started
    console = [line for line in done.stderr.decode("utf-8", "replace").splitlines() if ":CONSOLE" in line]
    return done.stdout.decode("utf-8", "replace"), console, seconds


def view(browser, report, fragment):
    """The page's DOM after it rendered the view the fragment names."""
    url = "file://" + report + ("#" + fragment if fragment else "")
    dom, console, seconds = chromium(browser, url, "--dump-dom")
    check(not console, f"{url}: the console says: " + "\n".join(console))
    rows = Rows()
    rows.feed(dom)
    check(rows.body.get("data-ready") == "yes", f"{url}: the page's script did not finish")
    return rows, seconds


def number(cell):
    check(cell["title"].endswith(" bytes"), f"a size cell without its bytes: {cell}")
    return int(cell["title"].split()[0])


def check_report(browser, report, expected, name):
    total = len(expected)
    problems = sorted(i for i, r in expected.items() if r["problem"])
    shown = min(PAGE, total)

    rows, seconds = view(browser, report, "")
    check([r["key"] for r in rows.rows] == list(range(1, shown + 1)), f"{name}: the first page is not rows 1 to {shown}")
    check(rows.info.startswith(f"Rows 1 to {shown} of {total}"), f"{name}: the count reads {rows.info!r}")
    for r in rows.rows:
        check(r["cells"][1]["text"] == expected[r["key"]]["path"], f"{name}: row {r['key']} shows {r['cells'][1]}")
        check(r["problem"] == expected[r["key"]]["problem"], f"{name}: row {r['key']} is marked wrongly")
    timings = [f"load {seconds:.1f} s"]

    # Sorting by size, largest first: ties in the order of the scan.
    rows, seconds = view(browser, report, "meshes-sort=size:desc")
    order = sorted(expected, key=lambda i: (-expected[i]["size"], i))[:shown]
    check([r["key"] for r in rows.rows] == order, f"{name}: sorted by size the rows are {[r['key'] for r in rows.rows][:10]}...")
    check([number(r["cells"][2]) for r in rows.rows] == [expected[i]["size"] for i in order], f"{name}: sizes")
    check(order != list(range(1, shown + 1)), f"{name}: sorting by size changes nothing here")
    timings.append(f"sort {seconds:.1f} s")

    # Problems only, most texture memory first.
    rows, seconds = view(browser, report, "meshes-sort=texmem:desc&meshes-filter=problems")
    order = sorted(problems, key=lambda i: (-expected[i]["texmem"], i))[:PAGE]
    check([r["key"] for r in rows.rows] == order, f"{name}: problems only, by TexMem: {[r['key'] for r in rows.rows][:10]}...")
    check(all(r["problem"] for r in rows.rows), f"{name}: a row without a problem is shown")
    check(rows.info.startswith(f"Rows 1 to {len(order)} of {len(problems)} ({total} in all)") or not problems,
          f"{name}: problems only reads {rows.info!r}")
    check(len(problems) < total, f"{name}: every row has a problem, so the filter shows nothing")
    timings.append(f"filter {seconds:.1f} s")

    # By path, the last page.
    pages = (total + PAGE - 1) // PAGE
    rows, _ = view(browser, report, f"meshes-sort=path:asc&meshes-page={pages}")
    order = sorted(expected, key=lambda i: (expected[i]["path"], i))[(pages - 1) * PAGE:]
    check([r["key"] for r in rows.rows] == order, f"{name}: the last page by path")
    return rows, timings


def make_big_mod(demo, root, count):
    """A mod of count static meshes: hard links to the demo's, 200 a folder."""
    if os.path.isdir(root):
        shutil.rmtree(root)
    meshes = []
    for folder, _, files in os.walk(demo):
        if "/." in folder[len(demo):]:
            continue
        for f in files:
            src = os.path.join(folder, f)
            dest = os.path.join(root, os.path.relpath(src, demo))
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            os.link(src, dest)
            if f.endswith(".staticmesh"):
                meshes.append(src)
    meshes.sort()
    for i in range(count - len(meshes)):
        src = meshes[i % len(meshes)]
        folder = os.path.join(root, "objects", "copies", f"set_{i // 200:03d}")
        os.makedirs(folder, exist_ok=True)
        stem = os.path.basename(src)[: -len(".staticmesh")]
        os.link(src, os.path.join(folder, f"{stem}_{i:05d}.staticmesh"))


def main():
    scan, browser, demo, out = sys.argv[1:5]
    demo = os.path.abspath(demo)
    out = os.path.abspath(out)
    shots = os.path.join(out, "shots")
    os.makedirs(shots, exist_ok=True)

    markup = os.path.join(out, "markup-mod")
    if os.path.isdir(markup):
        shutil.rmtree(markup)
    shutil.copytree(demo, markup)
    shutil.copy(os.path.join(demo, "objects/props/barrel.staticmesh"), os.path.join(markup, "objects/props", MARKUP_NAME))
    # The demo's objects in a zip archive that a ClientArchives.con mounts.
    packed = os.path.join(out, "packed-mod")
    if os.path.isdir(packed):
        shutil.rmtree(packed)
    os.makedirs(packed)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests/fixtures/zip/demo_objects.zip"),
                os.path.join(packed, "objects_client.zip"))
    with open(os.path.join(packed, "ClientArchives.con"), "w") as f:
        f.write("rem the demo objects\nfileManager.mountArchive objects_client.zip Objects\n")
    big = os.path.join(out, "big-mod")
    make_big_mod(demo, big, BIG_ROWS)

    cases = [
        ("demo", demo, ["--type", "all"]),
        ("archived-demo", demo, ["--type", "all", "--archives"]),
        ("packed-demo", packed, ["--type", "all", "--archives"]),
        ("markup", markup, []),
        ("50000", big, []),
    ]
    failures = 0
    for name, mod, args in cases:
        report = os.path.join(out, f"report-{name}.html")
        try:
            run_scan(scan, [*args, "--format", "html"], mod, report)
            expected = expected_rows(scan, args, mod, os.path.join(out, f"report-{name}.json"))
            check(len(expected) > 0, f"{name}: no rows")
            size = os.path.getsize(report)
            check(size < 30 << 20, f"{name}: the report takes {size} bytes")
            rows, timings = check_report(browser, report, expected, name)
            if name == "demo":
                # The textures table: sorted by length, and the one not found.
                rows, _ = view(browser, report, "textures-sort=length:desc")
                lengths = [int(r["cells"][1]["title"].split()[0]) if r["cells"][1]["title"] else 0 for r in rows.textures]
                check(len(lengths) == 4 and lengths == sorted(lengths, reverse=True) and lengths[0] > 0,
                      f"{name}: textures by length: {lengths}")
                rows, _ = view(browser, report, "textures-filter=unreadable")
                check([r["cells"][0]["text"] for r in rows.textures] == ["objects/props/textures/lamp_missing.dds"],
                      f"{name}: the textures not found: {[r['cells'][0]['text'] for r in rows.textures]}")
            if name == "markup":
                # The name shows as text; nothing of it became an element.
                rows, _ = view(browser, report, "meshes-filter=problems&meshes-q=onerror")
                check([r["cells"][1]["text"] for r in rows.rows] == ["objects/props/" + MARKUP_NAME],
                      f"{name}: the file named with markup shows as {[r['cells'][1]['text'] for r in rows.rows]}")
                check("img" not in rows.tags and "b" not in rows.tags, f"{name}: markup of a name became elements")
            shot = os.path.join(shots, f"report-{name}.png")
            _, console, _ = chromium(browser, "file://" + report, "--window-size=1300,2600", f"--screenshot={shot}")
            check(not console and os.path.isfile(shot), f"{name}: no screenshot ({console})")
            print(f"report {name}: {len(expected)} rows, {size} bytes; {', '.join(timings)}; {shot}")
        except (Failed, subprocess.TimeoutExpired) as e:
            failures += 1
            print(f"html-report: {e}", file=sys.stderr)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
