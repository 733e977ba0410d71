#!/usr/bin/env python3
"""Lists the tests a ctest run skipped, with the reason each gave.

    scripts/skipped-tests.py BUILD/Testing/Temporary/LastTest.log

A test counts as skipped when ctest says so (GoogleTest's GTEST_SKIP, a
script's exit status 77), and a Qt Test program that passed is listed for
each of its functions that skipped (QSKIP). The reason is what the test
printed: GTEST_SKIP's message, QSKIP's, or a script's "SKIPPED: ..." line.
"""
import re
import sys

TEST = re.compile(r"^\d+/\d+ Test: (.*)$")
QT_SKIP = re.compile(r"^SKIP\s+:\s+(\S+\(\S*\))\s*(.*)$")
SCRIPT_SKIP = re.compile(r"^SKIPPED\b:?\s*(.*)$")
GTEST_SKIPPED = re.compile(r"^\S+:\d+: Skipped$")


def blocks(lines):
    """Yields (name, output lines, status lines) per test."""
    i = 0
    while i < len(lines):
        m = TEST.match(lines[i])
        i += 1
        if not m:
            continue
        name = m.group(1).split("  # GetParam()")[0]
        while i < len(lines) and lines[i] != "Output:":
            i += 1
        i += 2  # "Output:" and the rule under it
        output = []
        while i < len(lines) and lines[i] != "<end of output>":
            output.append(lines[i])
            i += 1
        status = []
        while i < len(lines) and not TEST.match(lines[i]):
            status.append(lines[i])
            i += 1
        yield name, output, status


def gtest_reason(output):
    for k, line in enumerate(output):
        if GTEST_SKIPPED.match(line):
            reason = []
            for more in output[k + 1 :]:
                if more.startswith("[  SKIPPED ]") or more.startswith("["):
                    break
                reason.append(more.strip())
            return " ".join(r for r in reason if r) or "(no reason given)"
    return None


def script_reason(output):
    for line in output:
        m = SCRIPT_SKIP.match(line.strip())
        if m:
            return m.group(1) or "(no reason given)"
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    except OSError as e:
        sys.exit(f"skipped-tests: {e}")
    skipped = []
    for name, output, status in blocks(lines):
        if any(re.search(r"Skip|Not Run|SKIP_RETURN_CODE", s) for s in status):
            skipped.append((name, gtest_reason(output) or script_reason(output) or "(no reason given)"))
        for line in output:
            m = QT_SKIP.match(line)
            if m:
                skipped.append((f"{name} {m.group(1)}", m.group(2) or "(no reason given)"))
    where = sys.argv[1].split("/Testing/")[0]
    print(f"== skipped in {where}: {len(skipped)}")
    for name, reason in sorted(skipped, key=lambda s: (s[1], s[0])):
        print(f"  {name}: {reason}")


if __name__ == "__main__":
    main()
