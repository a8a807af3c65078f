#!/usr/bin/env python3
"""Holds a SARIF log of `vellmark-scan --templates` against the faults that
make-template-mod planted: each planted fault is reported once, at its file
and line (a template file's result at region.startLine; a mesh's at the
mesh), and no other result is there.

    check_planted_faults.py SARIF PLANTED NAME

PLANTED is make-template-mod's output: CHECK FILE LINE, FILE below the top
folder objects (LINE 0 for a finding on a mesh's row). In the log a file
lies below "objects/" or below an archive mounted at Objects.
"""
import collections
import json
import sys

TOPS = ("objects/", "objects_server.zip/", "objects_client.zip/")


def below_objects(uri):
    for top in TOPS:
        if uri.lower().startswith(top):
            return uri[len(top):]
    return uri


def main():
    sarif_path, planted_path, name = sys.argv[1:4]
    with open(sarif_path, encoding="utf-8") as f:
        log = json.load(f)
    reported = collections.Counter()
    for result in log["runs"][0]["results"]:
        location = result["locations"][0]["physicalLocation"]
        uri = below_objects(location["artifactLocation"]["uri"])
        line = location.get("region", {}).get("startLine", 0)
        reported[(result["ruleId"], uri, line)] += 1
    planted = collections.Counter()
    with open(planted_path, encoding="utf-8") as f:
        for text in f:
            check, file, line = text.split()
            planted[(check, file, int(line))] += 1
    wrong = []
    for fault, count in sorted(planted.items()):
        if reported[fault] != count:
            wrong.append(f"planted {count}, reported {reported[fault]}: {' '.join(map(str, fault))}")
    for fault, count in sorted(reported.items()):
        if fault not in planted:
            wrong.append(f"reported {count}, not planted: {' '.join(map(str, fault))}")
    for w in wrong:
        print(f"{name}: {w}", file=sys.stderr)
    if wrong:
        sys.exit(1)
    checks = collections.Counter(check for check, _, _ in planted.elements())
    print(f"{name}: {sum(planted.values())} planted faults reported once each at their lines, nothing else "
          f"({', '.join(f'{c} {n}' for c, n in sorted(checks.items()))})")


if __name__ == "__main__":
    main()
