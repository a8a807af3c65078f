#!/usr/bin/env python3
"""Reads the SARIF log that `sarif-multitool validate` wrote about a file and
prints what it found: each error on a line of its own, the warnings counted
by rule. Exits with 1 when it found an error.

    sarif_findings.py VALIDATION_LOG NAME
"""
import json
import sys


def main():
    log_path, name = sys.argv[1], sys.argv[2]
    with open(log_path, encoding="utf-8-sig") as f:
        log = json.load(f)
    errors = 0
    warnings = {}  # rule id -> count
    for run in log.get("runs", []):
        for inv in run.get("invocations", []):
            for note in inv.get("toolExecutionNotifications", []):
                if note.get("level") == "error":
                    errors += 1
                    print(f"{name}: multitool error: {note.get('message', {}).get('text', '')}")
        for result in run.get("results", []):
            level = result.get("level", "warning")
            rule = result.get("ruleId", "?")
            if level == "error":
                errors += 1
                message = result.get("message", {})
                where = ""
                for loc in result.get("locations", []):
                    region = loc.get("physicalLocation", {}).get("region", {})
                    if region.get("startLine"):
                        where = f"({region['startLine']},{region.get('startColumn', 0)})"
                text = message.get("text") or " ".join([message.get("id", "")] + message.get("arguments", []))
                print(f"{name}{where}: error {rule}: {text}")
            elif level == "warning":
                warnings[rule] = warnings.get(rule, 0) + 1
    listed = ", ".join(f"{rule} {count}" for rule, count in sorted(warnings.items()))
    print(f"{name}: {errors} errors, {sum(warnings.values())} warnings{' (' + listed + ')' if listed else ''}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
