#!/usr/bin/env python3
"""Checks the Windows package cpack made and unpacks it.

    check_windows_zip.py DIR

DIR must hold exactly one vellmark-*-win64.zip holding vellmark.exe,
vellmark-scan.exe, a README.txt that names the formats (SARIF among them)
and a LICENSE.txt, both with Windows line ends; the zip is
unpacked into DIR/unpacked and its file names printed.
"""
import glob, sys, zipfile
zips = glob.glob(sys.argv[1] + "/vellmark-*-win64.zip")
if len(zips) != 1:
    raise SystemExit(f"expected one .zip, found {zips}")
with zipfile.ZipFile(zips[0]) as z:
    names = z.namelist()
    for want in ("vellmark-scan.exe", "vellmark.exe", "README.txt", "LICENSE.txt"):
        if len([n for n in names if n.endswith("/" + want)]) != 1:
            raise SystemExit(f"no {want} in {zips[0]}: {names}")
    for text in ("README.txt", "LICENSE.txt"):
        if b"\r\n" not in z.read(next(n for n in names if n.endswith("/" + text))):
            raise SystemExit(f"{text} does not have Windows line ends")
    if b"SARIF" not in z.read(next(n for n in names if n.endswith("/README.txt"))):
        raise SystemExit("README.txt does not name SARIF")
    z.extractall(sys.argv[1] + "/unpacked")
print(zips[0].rsplit("/", 1)[1], "holds", ", ".join(names))
