#!/usr/bin/env python3
"""Fails when a header is not guarded by the macro named after its file.

Usage: kv_header_guard_check.py <source folder>

Precompiled headers taken from the compiler cache name the headers of the folder they were made
in; a header guarded by its path ("#pragma once") is then read a second time by a source of
another build folder, and the cache can no longer share them. A guard named after the file (the
file names are unique) holds in every folder.
"""
import os
import re
import sys


def guard_for(name):
    words = re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name)
    return re.sub(r"_+", "_", re.sub(r"[^A-Za-z0-9]", "_", words)).upper()


def main(root):
    files = []
    for folder in ("app", "engine", "testing"):
        for path, dirs, names in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
            files += [os.path.relpath(os.path.join(path, n), root) for n in sorted(names)
                      if n.endswith(".h")]
    faults = []
    seen = {}
    for rel in files:
        name = rel.rsplit("/", 1)[-1]
        guard = guard_for(name)
        if guard in seen:
            faults.append(f"{rel}: guard {guard} is also {seen[guard]}'s")
        seen[guard] = rel
        lines = open(f"{root}/{rel}", encoding="utf-8").read().splitlines()
        code = [line for line in lines if line.strip() and not line.startswith("//")]
        if any(line.strip() == "#pragma once" for line in lines):
            faults.append(f"{rel}: #pragma once (guard it with {guard})")
        elif len(code) < 3 or code[0] != f"#ifndef {guard}" or code[1] != f"#define {guard}" \
                or not code[-1].startswith("#endif"):
            faults.append(f"{rel}: not guarded by {guard}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
