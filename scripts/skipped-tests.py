#!/usr/bin/env python3
"""Lists the tests a ctest run skipped, with the reason each gave.

    scripts/skipped-tests.py BUILD/Testing/Temporary/LastTest.log

A test counts as skipped when ctest says so (GoogleTest's GTEST_SKIP, a
script's exit status 77): ctest names them in LastTestsDisabled.log beside
the log, and its log says "Test Passed." of a script's 77. A Qt Test
program that passed is listed for each of its functions that skipped
(QSKIP). The reason is what the test printed: GTEST_SKIP's message,
QSKIP's, or a script's "SKIPPED: ..." line.

    scripts/skipped-tests.py --self-test

checks the script on a small log of its own.
"""
import os
import re
import sys
import tempfile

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
        # ctest's verdict, up to the lines that quote the test's own name
        # (its end time), whose words are not the verdict.
        status = []
        while i < len(lines) and not TEST.match(lines[i]):
            if not status or not status[-1].startswith('"'):
                status.append(lines[i])
            i += 1
        yield name, output, [s for s in status if not s.startswith('"')]


def listed_skips(log_path):
    """The tests ctest names as skipped beside the log; None without the list.

    A log a stage kept as LastTest-STAGE.log has its list as
    LastTestsDisabled-STAGE.log (scripts/test.sh keeps both)."""
    folder, base = os.path.split(log_path)
    stage = re.fullmatch(r"LastTest(-.+)?\.log", base)
    name = f"LastTestsDisabled{stage.group(1) or ''}.log" if stage else "LastTestsDisabled.log"
    try:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as listed:
            names = listed.read().splitlines()
    except OSError:
        return None
    return {n.split(":", 1)[1].split("  # GetParam()")[0] for n in names if ":" in n}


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


def skipped_tests(log_path):
    """(name, reason) of each skipped test or Qt Test function."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        lines = log.read().splitlines()
    listed = listed_skips(log_path)
    skipped = []
    for name, output, status in blocks(lines):
        if (name in listed) if listed is not None else any(
                re.search(r"Skip|Not Run|SKIP_RETURN_CODE", s) for s in status):
            skipped.append((name, gtest_reason(output) or script_reason(output) or "(no reason given)"))
        for line in output:
            m = QT_SKIP.match(line)
            if m:
                skipped.append((f"{name} {m.group(1)}", m.group(2) or "(no reason given)"))
    return sorted(skipped, key=lambda s: (s[1], s[0]))


# A run of four: a script that skipped (exit status 77), a test that passed,
# a passing test whose name holds "Skips", and a GoogleTest case that
# skipped; each as ctest logs it.
SELF_TEST_LOG = """Start testing: Jan 01 04:25 UTC
----------------------------------------------------------
1/4 Testing: script_skip
1/4 Test: script_skip
Command: "/usr/bin/sh" "-c" "exit 77"
"script_skip" start time: Jan 01 04:25 UTC
Output:
----------------------------------------------------------
SKIPPED: no tool
<end of output>
Test time =   0.00 sec
----------------------------------------------------------
Test Passed.
"script_skip" end time: Jan 01 04:25 UTC
"script_skip" time elapsed: 00:00:00
----------------------------------------------------------

2/4 Testing: Rows/Known.Answer/utf8  # GetParam() = utf8
2/4 Test: Rows/Known.Answer/utf8  # GetParam() = utf8
Command: "known_answer_tests"
"Rows/Known.Answer/utf8  # GetParam() = utf8" start time: Jan 01 04:25 UTC
Output:
----------------------------------------------------------
[       OK ] Rows/Known.Answer/utf8 (200 ms)
<end of output>
Test time =   0.20 sec
----------------------------------------------------------
Test Passed.
"Rows/Known.Answer/utf8  # GetParam() = utf8" end time: Jan 01 04:25 UTC
"Rows/Known.Answer/utf8  # GetParam() = utf8" time elapsed: 00:00:00
----------------------------------------------------------

3/4 Testing: Choice.Follows/ListSkipsMissing  # GetParam() = ListSkipsMissing
3/4 Test: Choice.Follows/ListSkipsMissing  # GetParam() = ListSkipsMissing
Command: "catalogue_tests"
"Choice.Follows/ListSkipsMissing  # GetParam() = ListSkipsMissing" start time: Jan 01 04:25 UTC
Output:
----------------------------------------------------------
[       OK ] Choice.Follows/ListSkipsMissing (0 ms)
<end of output>
Test time =   0.20 sec
----------------------------------------------------------
Test Passed.
"Choice.Follows/ListSkipsMissing  # GetParam() = ListSkipsMissing" end time: Jan 01 04:25 UTC
"Choice.Follows/ListSkipsMissing  # GetParam() = ListSkipsMissing" time elapsed: 00:00:00
----------------------------------------------------------

4/4 Testing: PathKind.FollowsALink
4/4 Test: PathKind.FollowsALink
Command: "files_tests"
"PathKind.FollowsALink" start time: Jan 01 04:25 UTC
Output:
----------------------------------------------------------
[ RUN      ] PathKind.FollowsALink
tests/files/PathKindTest.cpp:51: Skipped
no symbolic link can be made here
[  SKIPPED ] PathKind.FollowsALink (5 ms)
<end of output>
Test time =   0.17 sec
----------------------------------------------------------
Test Pass Reason:
Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]
"PathKind.FollowsALink" end time: Jan 01 04:25 UTC
"PathKind.FollowsALink" time elapsed: 00:00:00
----------------------------------------------------------

End testing: Jan 01 04:25 UTC
"""


def self_test():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "LastTest.log")
        with open(log, "w", encoding="utf-8") as out:
            out.write(SELF_TEST_LOG)
        # Without ctest's list, the skip regular expression's verdict alone
        # tells; the name of the passing test is no verdict.
        got = skipped_tests(log)
        if got != [("PathKind.FollowsALink", "no symbolic link can be made here")]:
            failures.append(f"without LastTestsDisabled.log: {got}")
        with open(os.path.join(folder, "LastTestsDisabled.log"), "w", encoding="utf-8") as out:
            out.write("1:script_skip\n4:PathKind.FollowsALink\n")
        got = skipped_tests(log)
        if got != [("PathKind.FollowsALink", "no symbolic link can be made here"), ("script_skip", "no tool")]:
            failures.append(f"with LastTestsDisabled.log: {got}")
        # A stage's log is read with its own list, not with the one an
        # earlier run left beside it.
        stage_log = os.path.join(folder, "LastTest-normal.log")
        with open(stage_log, "w", encoding="utf-8") as out:
            out.write(SELF_TEST_LOG)
        with open(os.path.join(folder, "LastTestsDisabled.log"), "w", encoding="utf-8") as out:
            out.write("2:Rows/Known.Answer/utf8  # GetParam() = utf8\n")
        with open(os.path.join(folder, "LastTestsDisabled-normal.log"), "w", encoding="utf-8") as out:
            out.write("1:script_skip\n")
        got = skipped_tests(stage_log)
        if got != [("script_skip", "no tool")]:
            failures.append(f"a stage's log with its own list: {got}")
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        skipped = skipped_tests(sys.argv[1])
    except OSError as e:
        sys.exit(f"skipped-tests: {e}")
    where = sys.argv[1].split("/Testing/")[0]
    print(f"== skipped in {where}: {len(skipped)}")
    for name, reason in skipped:
        print(f"  {name}: {reason}")


if __name__ == "__main__":
    main()
