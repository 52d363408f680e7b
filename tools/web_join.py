#!/usr/bin/env python3
"""Joins the page's script modules into one plain script, as a browser loads a
page from a disk (where it loads no module scripts) and as a worklet or worker
takes its source from the single file:

    tools/web_join.py OUT ENTRY.mjs FOLDER...

ENTRY and the modules it imports, each found by its file name in the FOLDERs
(the page's sources, the build's generated constants), go into OUT in the order
they are needed, each inside a function of its own that returns what it
exports; an import becomes a `const { ... }` of that function's answer. So the
modules stay real ES modules (node --test imports them as they are), with one
restriction this joiner checks: imports are `import { a, b as c } from "./file.mjs";`
on one line, exports are `export function|async function|class|const NAME`.
"""

import os
import re
import sys

IMPORT = re.compile(r'^import \{([^}]*)\} from "\./([\w.-]+\.mjs)";\s*$')
EXPORT = re.compile(r"^export (?:async function\*?|function\*?|class|const) +([A-Za-z_$][\w$]*)")


class JoinError(Exception):
    pass


def find(name, folders):
    for folder in folders:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    raise JoinError(f"no {name} in {', '.join(folders)}")


def read_module(path):
    """(imports [(module file, [(name, local)])], exported names, body lines)."""
    imports, exports, body = [], [], []
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        if line.startswith("import"):
            match = IMPORT.match(line)
            if not match:
                raise JoinError(f"{path}:{number}: an import this joiner does not take: {line}")
            names = []
            for part in match.group(1).split(","):
                words = part.split()
                if len(words) == 1:
                    names.append((words[0], words[0]))
                elif len(words) == 3 and words[1] == "as":
                    names.append((words[0], words[2]))
                elif words:
                    raise JoinError(f"{path}:{number}: cannot read the import of {part.strip()!r}")
            imports.append((match.group(2), names))
            body.append("")   # the lines keep their numbers
            continue
        if line.startswith("export"):
            match = EXPORT.match(line)
            if not match:
                raise JoinError(f"{path}:{number}: an export this joiner does not take: {line}")
            exports.append(match.group(1))
            line = line[len("export "):]
        body.append(line)
    return imports, exports, body


def join(entry, folders):
    order, seen, modules = [], set(), {}

    def visit(name, chain):
        if name in chain:
            raise JoinError("modules that import each other: " + " -> ".join(chain + [name]))
        if name in seen:
            return
        path = find(name, folders)
        modules[name] = read_module(path)
        for dependency, _ in modules[name][0]:
            visit(dependency, chain + [name])
        seen.add(name)
        order.append(name)

    visit(entry, [])
    out = ['"use strict";', f"// Joined from {', '.join(order)} by tools/web_join.py.", "(() => {"]
    for name in order:
        imports, exports, body = modules[name]
        variable = "module_" + re.sub(r"\W", "_", name[:-len(".mjs")])
        out.append(f"// --- {name} ---")
        out.append(f"const {variable} = (() => {{")
        for dependency, names in imports:
            missing = [n for n, _ in names if n not in modules[dependency][1]]
            if missing:
                raise JoinError(f"{name} imports {', '.join(missing)}, which {dependency} does not export")
            parts = [n if n == local else f"{n}: {local}" for n, local in names]
            dependency_variable = "module_" + re.sub(r"\W", "_", dependency[:-len(".mjs")])
            out.append(f"const {{ {', '.join(parts)} }} = {dependency_variable};")
        out.extend(body)
        out.append(f"return {{ {', '.join(exports)} }};")
        out.append("})();")
    out.append("})();")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 4:
        print("usage: tools/web_join.py OUT ENTRY.mjs FOLDER...", file=sys.stderr)
        return 2
    out, entry, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    try:
        text = join(entry, folders)
    except JoinError as error:
        print(f"web_join: {error}", file=sys.stderr)
        return 1
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".part", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
