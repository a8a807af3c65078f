#!/usr/bin/env python3
"""Compares the rows of vellmark-scan.exe under Wine with the Linux build's.

    compare_windows_rows.py E2E MOD

E2E holds one case per number N (tools/test.d/40-windows.sh writes them):
N.options (the options of the case), N.linux.{out,err,status} (the Linux
run on the mod root MOD), and for each form of the mod root given to the
Windows program N.win.TAG.{root,out,err,status}. Rows (JSON lines), the
messages on stderr and the exit status must be equal once the paths (in the
rows' filename and load_error, and in the messages) are taken relative to
the root each run was given. Prints one line per case;
exits non-zero on the first missing Linux row or when anything differs.
"""
import glob, json, os, re, sys

e2e, mod = sys.argv[1], sys.argv[2]

def rel(path, root):
    """The path below the typed root, "/" between components, no doubles."""
    p, r = path.replace("\\", "/"), root.replace("\\", "/")
    if not p.startswith(r):
        raise SystemExit(f"row path {path!r} does not start with the root {root!r}")
    return re.sub("/+", "/", p[len(r):]).lstrip("/")

def message(line, root):
    """A message with the path below the root written as MOD/..."""
    r = root.replace("\\", "/")
    line = line.replace("\\", "/")
    at = line.find(r)
    return line if at < 0 else line[:at] + "MOD/" + re.sub("/+", "/", line[at + len(r):]).lstrip("/")

def rows(stem, root):
    out = []
    with open(stem + ".out", encoding="utf-8") as f:
        for line in f:
            row = json.loads(line)
            row["filename"] = rel(row["filename"], root)
            if row.get("load_error"):
                row["load_error"] = message(row["load_error"], root)
            out.append(row)
    return out

def errors(stem, root):
    with open(stem + ".err", encoding="utf-8") as f:
        return [message(line, root) for line in f.read().splitlines()]

def status(stem):
    with open(stem + ".status") as f:
        return int(f.read())

failures = 0
cases = sorted(int(os.path.basename(p).split(".")[0]) for p in glob.glob(f"{e2e}/*.options"))
for n in cases:
    with open(f"{e2e}/{n}.options") as f:
        options = f.read().strip()
    linux = f"{e2e}/{n}.linux"
    want_rows, want_err, want_status = rows(linux, mod), errors(linux, mod), status(linux)
    if not want_rows:
        raise SystemExit(f"no rows on Linux for {options}")
    before = failures
    for root_file in sorted(glob.glob(f"{e2e}/{n}.win.*.root")):
        stem = root_file[: -len(".root")]
        with open(root_file, encoding="utf-8") as f:
            root = f.read().rstrip("\n")
        got_rows, got_err, got_status = rows(stem, root), errors(stem, root), status(stem)
        what = f"{options} with the mod root {root}"
        if got_rows != want_rows:
            failures += 1
            print(f"FAIL rows differ: {what}")
            for w, g in zip(want_rows + [None] * len(got_rows), got_rows + [None] * len(want_rows)):
                if w != g:
                    print(f"  linux:   {w}\n  windows: {g}")
        if got_err != want_err:
            failures += 1
            print(f"FAIL messages differ: {what}\n  linux:   {want_err}\n  windows: {got_err}")
        if got_status != want_status:
            failures += 1
            print(f"FAIL exit status {got_status}, Linux {want_status}: {what}")
    if failures == before:
        print(f"ok {len(want_rows)} rows, exit {want_status}: {options}")
if failures:
    raise SystemExit(f"{failures} differences between the Windows and the Linux rows")
