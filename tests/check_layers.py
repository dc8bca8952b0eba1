#!/usr/bin/env python3
"""Checks the include structure of src/: the modules form layers, and a module includes only modules of
its own layer or a lower one, never in a circle. A module is a source file's name without its
extension, so x.h and x.cpp are one module. Fails naming each offending include.

Usage: tests/check_layers.py [SOURCE DIR]   (default: the src/ beside this script's folder)
"""
import re
import sys
from pathlib import Path

# The one list of the layers, bottom first. A new module takes its place here.
LAYERS = [
    ["types", "platform", "misc"],
    ["bitboard", "bitbase", "tt", "history", "ucioption", "searchstack"],
    ["position"],
    ["movegen", "move", "pawns", "endgame", "timeman", "skill"],
    ["san", "book", "material", "wdl"],
    ["evaluate"],
    ["movepick", "thread"],
    ["search"],
    ["uci"],
    ["benchmark"],
    ["main", "cpu_check"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_includes(src):
    """Each module's includes of other modules, as (module, file, line number) per included module.
    Headers that are no file of src/ (the generated cpu_needs.h) are not modules."""
    files = sorted(p for p in src.iterdir() if p.suffix in (".h", ".cpp"))
    modules = {p.stem for p in files}
    includes = {m: [] for m in modules}
    for path in files:
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = Path(match.group(1)).stem
            if target in modules and target != path.stem and (src / match.group(1)).exists():
                includes[path.stem].append((target, f"{src.name}/{path.name}:{number}"))
    return includes


def layer_faults(includes, layer_of):
    faults = [f"module {m} is in no layer (add it to LAYERS in {Path(__file__).name})"
              for m in sorted(includes) if m not in layer_of]
    faults += [f"LAYERS names {m}, which is no module of src/" for m in sorted(layer_of) if m not in includes]
    for module in sorted(includes):
        for target, where in includes[module]:
            if module in layer_of and target in layer_of and layer_of[target] > layer_of[module]:
                faults.append(f"{where}: {module} (layer {layer_of[module]}) includes {target}.h of the higher "
                              f"layer {layer_of[target]}")
    return faults


def circle_faults(includes):
    """Every include circle, found by depth-first search, named by the includes that close it."""
    faults = []
    state = {}  # module -> "open" while on the path, "done" once left
    path = []  # (module, where the next module of the path is included)

    def visit(module):
        state[module] = "open"
        for target, where in includes[module]:
            path.append((module, where))
            if state.get(target) == "open":
                start = next(i for i, (m, _) in enumerate(path) if m == target)
                circle = " -> ".join(m for m, _ in path[start:]) + f" -> {target}"
                faults.append(f"include circle {circle} ({'; '.join(w for _, w in path[start:])})")
            elif target not in state:
                visit(target)
            path.pop()
        state[module] = "done"

    for module in sorted(includes):
        if module not in state:
            visit(module)
    return faults


def main():
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src"
    layer_of = {m: i for i, layer in enumerate(LAYERS) for m in layer}
    includes = read_includes(src)
    faults = layer_faults(includes, layer_of) + circle_faults(includes)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print(f"{len(includes)} modules in {len(LAYERS)} layers, no include upward and no include circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
