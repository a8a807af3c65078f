#!/usr/bin/env python3
"""Checks the Windows package cpack made and unpacks it.

    check_windows_zip.py DIR

DIR must hold exactly one vellmark-*-win64.zip with one vellmark-scan.exe
in it; the zip is unpacked into DIR/unpacked and its file names printed.
"""
import glob, sys, zipfile
zips = glob.glob(sys.argv[1] + "/vellmark-*-win64.zip")
if len(zips) != 1:
    raise SystemExit(f"expected one .zip, found {zips}")
with zipfile.ZipFile(zips[0]) as z:
    names = z.namelist()
    exe = [n for n in names if n.endswith("/vellmark-scan.exe")]
    if len(exe) != 1:
        raise SystemExit(f"no vellmark-scan.exe in {zips[0]}: {names}")
    z.extractall(sys.argv[1] + "/unpacked")
print(zips[0].rsplit("/", 1)[1], "holds", ", ".join(names))
