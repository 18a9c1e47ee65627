#!/usr/bin/python3
"""Finds engine error handlers that read variables the engine's longjmp may
have left undefined.

fz_try is setjmp: a local variable changed inside the fz_try block and read in
fz_always, in fz_catch, or after a fz_catch that falls through, has an
undefined value after an error unless it was declared with fz_var first.

Usage: fz_var_check.py SOURCE_ROOT
Prints each such variable as file:line: name and exits 1 when there is one.
"""

import glob
import os
import re
import sys

FOLDERS = ("engine-ext", "document", "forms", "signing", "app", "services", "platform")


def block(text, start):
    """The statement or braced block starting at start, and the index after it."""
    while text[start].isspace():
        start += 1
    if text[start] != "{":
        end = text.index(";", start)
        return text[start:end + 1], end + 1
    depth = 0
    for end in range(start, len(text)):
        if text[end] == "{":
            depth += 1
        elif text[end] == "}":
            depth -= 1
            if depth == 0:
                return text[start:end + 1], end + 1
    return text[start:], len(text)


def functions(source):
    """The bodies of the top-level braced blocks, with their offsets."""
    depth = 0
    start = 0
    for index, char in enumerate(source):
        if char == "{":
            if depth == 0:
                start = index
            depth += 1
        elif char == "}":
            depth -= 1
            if depth == 0:
                yield start, source[start:index]


def changed_names(text):
    names = set(re.findall(r"(?<![.\w*>])(\w+)\s*(?:=|\+=|-=|\|=)(?!=)", text))
    for pair in re.findall(r"\+\+(\w+)|(\w+)\+\+|--(\w+)|(\w+)--", text):
        names.update(name for name in pair if name)
    return names


def check(path):
    source = open(path, encoding="utf-8").read()
    source = re.sub(r"//[^\n]*|/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), source, flags=re.S)
    found = []
    for offset, body in functions(source):
        if "fz_try" not in body:
            continue
        declared_var = set(re.findall(r"fz_var\((\w+)\)", body))
        for attempt in re.finditer(r"fz_try\s*\(\s*\w+\s*\)", body):
            tried, end = block(body, attempt.end())
            rest = body[end:]
            always = ""
            match = re.match(r"\s*fz_always\s*\(\s*\w+\s*\)", rest)
            if match:
                always, end = block(rest, match.end())
                rest = rest[end:]
            match = re.match(r"\s*fz_catch\s*\(\s*\w+\s*\)", rest)
            if not match:
                continue
            caught, end = block(rest, match.end())
            after = rest[end:]
            leaves = re.search(r"\breturn\b|fz_rethrow|fz_throw", caught)
            before = body[:attempt.start()]
            for name in changed_names(tried) - declared_var:
                word = re.compile(r"\b%s\b" % re.escape(name))
                if not word.search(before):
                    continue  # declared inside the block
                if word.search(caught) or word.search(always) or (not leaves and word.search(after)):
                    line = source.count("\n", 0, offset + attempt.start()) + 1
                    found.append("%s:%d: %s" % (path, line, name))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    found = []
    for folder in FOLDERS:
        for pattern in ("*.c", "*.cpp"):
            for path in sorted(glob.glob(os.path.join(root, folder, "**", pattern), recursive=True)):
                found += check(path)
    for line in found:
        print(line)
    print("%d passed, %d failed" % (0 if found else 1, 1 if found else 0))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
