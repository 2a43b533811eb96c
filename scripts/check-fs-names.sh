#!/usr/bin/env bash
# Fails when a front end (a file under cli/ or gtk/) decides anything by the
# kind of file system. Such decisions belong to the trees (tree::Map names its
# own filter rows, statuses and grades) and to the analysis' table of kinds
# (discovery/FsKinds.h); front ends only word what those give them. Prints
# each offence as file:line and what it names.
#
# The rule, applied to code only (comments are skipped, and so is the text of
# every string literal handed to _() or N_(), which is prose shown to the user):
#   - the kind and variant types and the functions that yield them:
#     FsKind, FatType, volumeKind(, systemIdToKind(, isSystemIdCompatible(;
#   - a string literal that is exactly a kind's or variant's word ("FAT",
#     "FAT12", "FAT16", "FAT32", "NTFS", "exFAT"): in code, outside a
#     translated text, such a literal only serves to compare or to pick a kind.
# Words inside longer texts ("FAT Mirror", a help page naming NTFS) are prose
# and pass.
#
# The analysis and the session services (discovery/, session/) likewise name
# no kind in code (FsKind::FAT, FsKind::NTFS, ...): what differs by kind is
# asked of the kind's row (discovery/FsKinds.h). Only the files that belong
# to one kind name it, and only their own: that kind's row of the table and
# its evidence finders, listed below. None and the found-files tree (Found)
# are no file systems and pass.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

names = re.compile(r"\b(FsKind|FatType)\b|\b(volumeKind|systemIdToKind|isSystemIdCompatible)\s*\(")
kind_words = {"FAT", "FAT12", "FAT16", "FAT32", "NTFS", "exFAT"}
translated = re.compile(r"\bN?_\s*\(\s*$")

def scan(text):
    """Yields (line, kind, value): 'code' for each line's code with literals
    blanked, 'literal' for each string literal with the code before it (the
    end of the previous lines too: a call may break before its text)."""
    i, n, line = 0, len(text), 1
    code, before = [], ""
    while i < n:
        c = text[i]
        if c == "\n":
            before = (before + "".join(code) + " ")[-80:]
            yield line, "code", "".join(code)
            code = []
            line += 1
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                yield line, "literal", (text[i + 1:j], before + "".join(code))
            code.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            code.append(c)
            i += 1
    if code:
        yield line, "code", "".join(code)

# Files of the analysis that belong to one kind, and that kind.
own_kind_files = {
    "discovery/FsKindFat.cpp": "FAT",
    "discovery/FsFats.cpp": "FAT",
    "discovery/FsRootDirs.cpp": "FAT",
    "discovery/FsSubDirs.cpp": "FAT",
    "discovery/FsKindNtfs.cpp": "NTFS",
    "discovery/FsNtfs.cpp": "NTFS",
}
kind_value = re.compile(r"\bFsKind\s*::\s*(\w+)")
not_file_systems = {"None", "Found"}

bad = 0
for top in ("discovery", "session"):
    for dirpath, _, files in os.walk(top):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, f)
            own = own_kind_files.get(path)
            text = open(path, encoding="utf-8").read()
            for line, kind, value in scan(text):
                if kind != "code":
                    continue
                for m in kind_value.finditer(value):
                    if m.group(1) in not_file_systems or m.group(1) == own:
                        continue
                    print(f"{path}:{line}: lists a kind of file system: {m.group(0)}")
                    bad += 1

for top in ("cli", "gtk"):
    for dirpath, _, files in os.walk(top):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, f)
            text = open(path, encoding="utf-8").read()
            for line, kind, value in scan(text):
                if kind == "code":
                    for m in names.finditer(value):
                        print(f"{path}:{line}: names the file-system kind: {m.group(0).rstrip('( ')}")
                        bad += 1
                else:
                    literal, before = value
                    if literal in kind_words and not translated.search(before):
                        print(f'{path}:{line}: picks a file system by its word: "{literal}"')
                        bad += 1
if bad:
    sys.exit(f"file-system names: {bad} place(s) outside a kind's own files name a kind of file system")
print("file-system names: no front end and no generic analysis code names a kind of file system", file=sys.stderr)
PY
