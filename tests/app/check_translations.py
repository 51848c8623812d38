#!/usr/bin/env python3
"""Fails while any text of the window lacks its translation.

    check_translations.py --lupdate PATH --ts FILE.ts --root SOURCE_DIR -- LUPDATE_ARGS...

Two ways a text can be forgotten, both checked:
1. It goes through the translation system, but FILE.ts has no finished translation for it: lupdate
   is run over the sources into a copy of FILE.ts, and every message must come out finished.
2. It is a Korean text that does not go through the translation system at all: every string
   literal with Hangul in the scanned folders (adjacent literals joined) must be a text lupdate
   found.
Run `cmake --build BUILD --target update_translations`, then translate the new entries.
"""

import argparse
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

HANGUL = re.compile("[\uac00-\ud7a3]")
SIMPLE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "?": "?",
                  "0": "\0", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def messages(ts_text):
    """(context, source, finished) of every message of a .ts file."""
    found = []
    for context in re.findall(r"<context>(.*?)</context>", ts_text, re.S):
        name = re.search(r"<name>(.*?)</name>", context, re.S).group(1)
        for message in re.findall(r"<message[^>]*>(.*?)</message>", context, re.S):
            source = re.search(r"<source>(.*?)</source>", message, re.S).group(1)
            translation = re.search(r"<translation([^>]*)>(.*?)</translation>|<translation([^>]*)/>",
                                    message, re.S)
            attributes = (translation.group(1) or translation.group(3) or "") if translation else ""
            text = translation.group(2) if translation and translation.group(2) is not None else ""
            finished = translation is not None and "unfinished" not in attributes and text != ""
            found.append((name, plain(source), finished))
    return found


def plain(xml_text):
    return html.unescape(re.sub(r'<byte value="x([0-9a-fA-F]+)"/>',
                                lambda m: chr(int(m.group(1), 16)), xml_text))


def unescape_c(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            digits = re.match(r"[0-9a-fA-F]+", body[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        elif nxt in "01234567":
            digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group(0)
            out.append(chr(int(digits, 8)))
            i += 1 + len(digits)
        else:
            out.append(SIMPLE_ESCAPES.get(nxt, nxt))
            i += 2
    return "".join(out)


TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"|\'(?:[^\'\\\n]|\\.)*\'',
                   re.S)


def string_literals(code):
    """(line, text) of every string literal outside comments; literals that follow each other
    with only blanks between are one text, as the compiler joins them."""
    pending = None  # (line, text, end) of the text being joined
    for match in TOKEN.finditer(code):
        token = match.group(0)
        if token.startswith(("//", "/*", "'")):
            continue
        text = match.group(2) if match.group(2) is not None else unescape_c(match.group(3))
        if pending and code[pending[2]:match.start()].strip() == "":
            pending = (pending[0], pending[1] + text, match.end())
            continue
        if pending:
            yield pending[0], pending[1]
        pending = (code.count("\n", 0, match.start()) + 1, text, match.end())
    if pending:
        yield pending[0], pending[1]


def scanned_folders(lupdate_args, root):
    folders = []
    for arg in lupdate_args:
        if arg.startswith("-"):
            break
        folders.append(arg if os.path.isabs(arg) else os.path.join(root, arg))
    return folders


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--ts", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("lupdate_args", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    lupdate_args = [a for a in args.lupdate_args if a != "--"]

    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(args.ts))
        shutil.copyfile(args.ts, copy)
        done = subprocess.run([args.lupdate, *lupdate_args, "-ts", copy], cwd=args.root,
                              capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"lupdate failed:\n{done.stdout}{done.stderr}")
        with open(copy, encoding="utf-8") as ts:
            found = messages(ts.read())
    for context, source, finished in found:
        if not finished:
            problems.append(f"{args.ts}: no translation for {context}: {source!r}")

    sources = {source for _, source, _ in found}
    for folder in scanned_folders(lupdate_args, args.root):
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                code = f.read()
            for line, text in string_literals(code):
                if HANGUL.search(text) and text not in sources:
                    problems.append(f"{path}:{line}: a Korean text outside the translation "
                                    f"system (tr(), QT_TRANSLATE_NOOP, PELMORA_TR_NOOP): {text!r}")
    for problem in problems:
        print(problem)
    print(f"{len(found)} texts, {len(problems)} without a translation")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
