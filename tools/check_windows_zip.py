#!/usr/bin/env python3
"""Checks the Windows package cpack made and unpacks it.

    check_windows_zip.py DIR

DIR must hold exactly one vellmark-*-win64.zip holding vellmark.exe,
vellmark-scan.exe and a README.txt with Windows line ends; the zip is
unpacked into DIR/unpacked and its file names printed.
"""
import glob, sys, zipfile
zips = glob.glob(sys.argv[1] + "/vellmark-*-win64.zip")
if len(zips) != 1:
    raise SystemExit(f"expected one .zip, found {zips}")
with zipfile.ZipFile(zips[0]) as z:
    names = z.namelist()
    for want in ("vellmark-scan.exe", "vellmark.exe", "README.txt"):
        if len([n for n in names if n.endswith("/" + want)]) != 1:
            raise SystemExit(f"no {want} in {zips[0]}: {names}")
    readme = next(n for n in names if n.endswith("/README.txt"))
    if b"\r\n" not in z.read(readme):
        raise SystemExit("README.txt does not have Windows line ends")
    z.extractall(sys.argv[1] + "/unpacked")
print(zips[0].rsplit("/", 1)[1], "holds", ", ".join(names))
