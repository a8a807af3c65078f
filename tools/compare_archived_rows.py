#!/usr/bin/env python3
"""Compares the JSON rows of vellmark-scan --archives on Linux and on
Windows over the same archived mod, the paths up to the archive aside.

    compare_archived_rows.py LINUX_ROWS WINDOWS_ROWS OPTIONS
"""
import json
import re
import sys

ARCHIVE = "objects_client.zip/"


def rows(path):
    out = []
    for line in open(path, encoding="utf-8"):
        row = json.loads(line)
        for key in ("filename", "path", "load_error"):
            if row.get(key):
                text = row[key].replace("\\", "/")
                row[key] = re.sub(r"\S*" + re.escape(ARCHIVE), ARCHIVE, text)
        out.append(row)
    return out


linux, windows = rows(sys.argv[1]), rows(sys.argv[2])
if not linux or linux != windows:
    sys.exit(f"archived mod ({sys.argv[3]}): the Windows rows differ from the Linux rows:\n{linux}\n{windows}")
print(f"  {sys.argv[3]}: {len(linux)} rows alike")
