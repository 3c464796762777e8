#!/usr/bin/env python3
"""Lists the C++ functions of a source tree whose body is longer than a limit.

usage: function_size.py [--max N] [--allow NAME]... [--show] DIR_OR_FILE...

A function's length is the number of lines from the line of its opening brace
to the line of its closing brace, not counting the first (a body of 80 lines
runs from line 10 to line 90), as clang-tidy's readability-function-size
counts them. Lambdas, local classes and their members count as part of the
function around them. Comments, string and character literals and
preprocessor lines are skipped before the braces are matched.

Exit status 0 when every function over the limit is allowed by name (each
allowed one is listed as a note, and an allowance no longer needed as well),
1 when some other function is too long, 2 for a usage error or a file whose
braces do not match.
"""

import argparse
import os
import re
import sys

SOURCE_EXTENSIONS = (".cpp", ".h", ".inc")


def strip(text):
    """The text with comments, literals and preprocessor lines blanked out,
    line breaks kept, so that positions keep their line numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A literal (a quote after a digit or letter is a digit separator).
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def without_templates(head):
    """The head with leading template<...> clauses and [[attributes]] removed."""
    head = re.sub(r"\[\[.*?\]\]", " ", head)
    while True:
        m = re.match(r"\s*template\s*<", head)
        if not m:
            return head.strip()
        depth, j = 0, m.end() - 1
        while j < len(head):
            depth += {"<": 1, ">": -1}.get(head[j], 0)
            j += 1
            if depth == 0:
                break
        head = head[j:]


def outside_parentheses(head):
    """The head with everything inside (), [] and <> blanked out, operator
    names removed."""
    head = re.sub(r"\boperator\s*(\(\)|[^\s(]+)", "operator", head)
    out, depth = [], 0
    for c in head:
        if c in "([<":
            depth += 1
        elif c in ")]>" and depth > 0:
            depth -= 1
            continue
        out.append(c if depth == 0 else " ")
    return "".join(out)


def classify(head):
    """What a brace opens at namespace or class scope: "scope" (namespace,
    class, linkage block), "function", or "other" (an initializer, an enum)."""
    h = without_templates(head)
    if re.match(r"(inline\s+)?namespace\b", h) or re.match(r'extern\s*"', h) or h == "":
        return "scope" if h != "" else "other"
    if re.match(r"(typedef\s+)?(struct|class|union)\b", h):
        return "other" if "=" in outside_parentheses(h) else "scope"
    if re.match(r"enum\b", h):
        return "other"
    if "=" in outside_parentheses(h) or ")" not in h:
        return "other"
    return "function"


def function_name(head):
    h = without_templates(head)
    m = re.search(r"((?:[A-Za-z_~][\w]*::)*(?:operator\s*(?:\(\)|[^\s(]+)|~?[A-Za-z_]\w*))\s*\(", h)
    return m.group(1).replace(" ", "") if m else h.split("(")[0].split()[-1]


def functions(text):
    """(name, first line, length) of every function defined in the text."""
    code = strip(text)
    found = []
    stack = []  # ("scope" | "function" | "other", name, line)
    head = []
    line = 1
    for c in code:
        if c == "\n":
            line += 1
        inside = any(kind in ("function", "other") for kind, _, _ in stack)
        if c == "{":
            if inside:
                stack.append(("other", "", line))
            else:
                joined = "".join(head)
                kind = classify(joined)
                stack.append((kind, function_name(joined) if kind == "function" else "", line))
            head = []
        elif c == "}":
            if not stack:
                raise ValueError(f"line {line}: a closing brace without its opening one")
            kind, name, start = stack.pop()
            if kind == "function":
                found.append((name, start, line - start))
            head = []
        elif c == ";":
            head = []
        elif not inside:
            head.append(c)
            if c == ":" and re.search(r"\b(public|private|protected)\s*:$", "".join(head)):
                head = []
    if stack:
        raise ValueError(f"line {stack[-1][2]}: a brace that is never closed")
    return found


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.join(root, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max", type=int, default=80)
    parser.add_argument("--allow", action="append", default=[], help="a function allowed to be longer")
    parser.add_argument("--show", action="store_true", help="list every function with its length")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    too_long, allowed_used = [], set()
    for path in source_files(args.paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        try:
            found = functions(text)
        except ValueError as e:
            print(f"{path}: {e}", file=sys.stderr)
            return 2
        for name, start, length in found:
            if args.show:
                print(f"{path}:{start}: {name} {length}")
            if length <= args.max:
                continue
            short = name.split("::")[-1]
            if short in args.allow or name in args.allow:
                allowed_used.add(short if short in args.allow else name)
                print(f"{path}:{start}: note: {name} is {length} lines (allowed)")
            else:
                too_long.append(f"{path}:{start}: error: {name} is {length} lines, more than {args.max}")
    for name in args.allow:
        if name not in allowed_used:
            print(f"note: {name} is allowed but no longer over {args.max} lines: drop the allowance")
    for message in too_long:
        print(message)
    return 1 if too_long else 0


if __name__ == "__main__":
    sys.exit(main())
