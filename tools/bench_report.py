#!/usr/bin/env python3
"""Prints ./benchmark's report for one tree shape.

    bench_report.py SHAPE PEAKS INFO CORES JSON...

SHAPE is a tree shape (a to e); CORES the machine's cores; PEAKS a file of lines "SHAPE NAME KIB" (the peak
resident memory of each command); INFO the tree's summary line from
vellmark-bench-tree (it names the largest mesh as "largest BYTES"); each JSON
one round of hyperfine's --export-json (names holding ".cold." are the
cold-cache runs), whose commands are named floor, full,
fast and the shape's extras (calls, whole, notex, floortex, json, json1, html,
textures, window and window0; on (e) archives and templates, archives1 and
templates1: a JSON scan with --archives without and with --templates, in full
mode and with --jobs 1). Prints
the median and spread of each command, its ratio to the floor and its peak
memory, then the shape's targets and whether each is met.
"""
import json, statistics, sys
shape, peaks, info, cores = sys.argv[1:5]
times, cold = {}, {}
for path in sys.argv[5:]:
    for r in json.load(open(path))["results"]:
        (cold if ".cold." in path else times).setdefault(r["command"], []).extend(r["times"])
res = {name: {"median": statistics.median(t), "stddev": statistics.pstdev(t)} for name, t in times.items()}
peak = {}
for line in open(peaks):
    s, name, kib = line.split()
    peak[name] = int(kib)
largest = int(info.split("largest ")[1].split()[0])
if shape == "z":
    # The archive: the peer is unzip -tqq; no floor.
    peer = res["unzip"]["median"]
    print(f"({shape}) {info}")
    print(f"  {'command':<10} {'median':>10} {'stddev':>9} {'/unzip':>7} {'peak RSS':>10}")
    for name, r in res.items():
        print(f"  {name:<10} {r['median']*1000:>8.1f}ms {r['stddev']*1000:>7.1f}ms {r['median']/peer:>7.2f} {peak[name]/1024:>7.1f}MiB")
    def met(label, value, limit, unit=""):
        print(f"  target: {label}: {value:.2f}{unit} (at most {limit:g}{unit}) {'met' if value <= limit else 'NOT MET'}")
    met(f"full mode --archives / unzip -tqq ({cores} cores)", res["full"]["median"] / peer, 0.6)
    met("stored entries: Fast Mode / full mode", res["storedfast"]["median"] / res["stored"]["median"], 0.1)
    met(f"peak memory, full mode - {cores} x largest entry", (peak["full"] - int(cores) * largest / 1024) / 1024, 64, " MiB")
    print()
    sys.exit(0)
floor = res["floor"]["median"]
print(f"({shape}) {info}")
print(f"  {'command':<10} {'median':>10} {'stddev':>9} {'/floor':>7} {'peak RSS':>10}")
for name, r in res.items():
    print(f"  {name:<10} {r['median']*1000:>8.1f}ms {r['stddev']*1000:>7.1f}ms {r['median']/floor:>7.2f} {peak[name]/1024:>7.1f}MiB")
def target(label, value, limit, unit=""):
    mark = "met" if value <= limit else "NOT MET"
    print(f"  target: {label}: {value:.2f}{unit} (at most {limit:g}{unit}) {mark}")
full, fast = res["full"]["median"], res["fast"]["median"]
print(f"  full mode / ripgrep: {full / res['rg']['median']:.2f}; --jobs 1 / floor: {res['jobs1']['median'] / floor:.2f} ({cores} cores)")
if shape in ("a", "b"):
    target("full mode / ripgrep", full / res["rg"]["median"], 1.0)
    target("--jobs 1 / floor", res["jobs1"]["median"] / floor, 1.5)
if shape == "e":
    target("--jobs 1 / floor (the meshes of the kind)", res["jobs1"]["median"] / floor, 1.5)
    target(f"--templates / the same JSON scan without ({cores} cores)", res["templates"]["median"] / res["archives"]["median"], 1.15)
    target("--templates / the same JSON scan without, --jobs 1", res["templates1"]["median"] / res["archives1"]["median"], 1.15)
if "floortex" in res:
    # Against both floors and ripgrep, --format json: the goals of reading
    # close to the limit.
    tex, rg, json, json1 = (res[k]["median"] for k in ("floortex", "rg", "json", "json1"))
    print(f"  --format json / floor: {json / floor:.2f}, / floor with texture headers: {json / tex:.2f}, "
          f"/ ripgrep: {json / rg:.2f}; --jobs 1: {json1 / floor:.2f}, {json1 / tex:.2f}")
    target("--format json / floor with texture headers", json / tex, 0.7)
    target("--format json / ripgrep", json / rg, 0.8)
    target("--format json --jobs 1 / floor with texture headers", json1 / tex, 1.25)
if shape == "a":
    print(f"  full mode / floor with the scan's system calls: {full / res['calls']['median']:.2f}")
if shape == "b":
    target("Fast Mode / floor", fast / floor, 0.1)
    print(f"  full mode / whole-file floor: {full / res['whole']['median']:.2f}")
if shape == "c":
    target("full mode / same scan without textures", full / res["notex"]["median"], 1.2)
if "html" in res:
    target("--format html / --format json", res["html"]["median"] / res["json"]["median"], 1.1)
if "textures" in res:
    target("--textures / --format json", res["textures"]["median"] / res["json"]["median"], 1.1)
if "window" in res:
    scan = res["window"]["median"] - res["window0"]["median"]
    print(f"  the scan in the window, its start-up ({res['window0']['median']*1000:.1f}ms) taken off: {scan*1000:.1f}ms")
    target("window scan / vellmark-scan", scan / full, 1.5)
target(f"peak memory, full mode - {cores} x largest mesh", (peak["full"] - int(cores) * largest / 1024) / 1024, 64, " MiB")
target("peak memory, Fast Mode", peak["fast"] / 1024, 64, " MiB")
if cold:
    med = {name: statistics.median(t) for name, t in cold.items()}
    n = min(len(t) for t in cold.values())
    print(f"  cold cache (median of {n}): floor {med['floor']*1000:.1f}ms, full {med['full']*1000:.1f}ms, "
          f"ripgrep {med['rg']*1000:.1f}ms; full / floor {med['full'] / med['floor']:.2f}")
    if shape == "a":
        target("cold cache: full mode / ripgrep", med["full"] / med["rg"], 1.0)
    else:
        print(f"  cold cache: full mode / ripgrep: {med['full'] / med['rg']:.2f}")
print()
