#!/usr/bin/env python3
"""Checks that the groups of a test program name each of its test functions once.

A test program with a .groups file runs as one ctest test per group, each
running the functions its line names. A function in no group would never run,
and one named in two would run twice; a name that is no function of the program
makes Qt Test fail at once, but is said here too.

A function split by its data rows ("function:row" in several groups) has each
of its rows, as the built program lists them (-datatags), in one group.

Usage: test_groups_check.py tst_name.cpp tst_name.groups [test program]
"""

import re
import shlex
import subprocess
import sys

SPECIAL = {"initTestCase", "initTestCase_data", "init", "cleanup", "cleanupTestCase"}


def slots(source):
    text = open(source, encoding="utf-8").read()
    found = []
    for block in re.findall(r"private slots:(.*?)(?:\n\s*(?:public|protected|private)\b[^:]*:|\n};)", text, re.S):
        for name in re.findall(r"void\s+(\w+)\s*\(\s*\)\s*;", block):
            if name not in SPECIAL and not name.endswith("_data"):
                found.append(name)
    return found


def groups(path):
    named = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        _, _, functions = line.partition(":")
        named.extend(shlex.split(functions))
    return named


def main():
    source, groups_file = sys.argv[1], sys.argv[2]
    functions = slots(source)
    named = [name.split(":")[0] for name in groups(groups_file)]
    problems = []
    for name in functions:
        if name not in named:
            problems.append(f"{name} is in no group")
    for name in set(named):
        if name not in functions:
            problems.append(f"{name} is no test function of {source}")
    # A function split by its data rows ("function:row") stands in several
    # groups; a whole function named twice runs twice.
    whole = [name for name in groups(groups_file) if ":" not in name]
    for name in set(whole):
        if whole.count(name) > 1:
            problems.append(f"{name} is named in more than one group")
    # A row named with letters beyond ASCII did not reach Qt Test as written
    # through cmake and ctest ("Data tag not found").
    for name in groups(groups_file):
        if not name.isascii():
            problems.append(f"{name} is not plain ASCII: name the row in ASCII")
    split = {name.split(":", 1)[0] for name in groups(groups_file) if ":" in name}
    if split and len(sys.argv) > 3:
        listing = subprocess.run([sys.argv[3], "-datatags"], capture_output=True, text=True, timeout=600).stdout
        rows = {}
        for line in listing.splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in split:
                rows.setdefault(parts[1], []).append(parts[2])
        listed = [name for name in groups(groups_file) if ":" in name]
        for function in split:
            if not rows.get(function):
                problems.append(f"the program lists no rows of {function}")
            for row in rows.get(function, []):
                count = listed.count(f"{function}:{row}")
                if count != 1:
                    problems.append(f"the row {function}:{row} is in {count} groups")
    for problem in problems:
        print(problem)
    if not functions:
        print(f"no test functions found in {source}")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
