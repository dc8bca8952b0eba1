#!/usr/bin/env python3
"""Checks the include structure of src/: the modules form layers, and a module includes only modules of
its own layer or a lower one, never in a circle. A module is a source file's name without its
extension, so x.h and x.cpp are one module. Fails naming each offending include.

With --objects, checks the compiled modules instead: no module uses a function or variable that a
module of a higher layer defines. An include can be avoided by declaring a higher layer's function
in a lower layer's header; the object files show the call all the same.

Usage: tests/check_layers.py [SOURCE DIR]   (default: the src/ beside this script's folder)
       tests/check_layers.py --objects OBJECT...   (the modules' object files, x.cpp.o or x.o; a
                                                    single argument may list them separated by ';')
"""
import re
import subprocess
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


# nm's letters of what an object file defines for the others to use: code, data, read-only data and
# zeroed data. Weak definitions (inline functions, template instances) are left out: every module
# that uses one carries its own copy.
STRONG_DEFINITIONS = set("TDRB")


def object_symbols(path):
    """The symbols an object file defines (strongly) and the ones it leaves to others, demangled."""
    out = subprocess.run(["nm", "-C", str(path)], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split(None, 2) if line[:1] != " " else ["", *line.split(None, 1)]
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG_DEFINITIONS:
            defined.add(name)
    return defined, undefined


def link_faults(objects, layer_of):
    """Each use by a module of a symbol that a module of a higher layer defines."""
    modules = {}
    for path in objects:
        module = path.name.split(".")[0]
        modules[module] = object_symbols(path)
    definer = {name: m for m, (defined, _) in modules.items() for name in defined}
    faults = []
    for module in sorted(modules):
        for name in sorted(modules[module][1]):
            owner = definer.get(name)
            if owner and module in layer_of and owner in layer_of and layer_of[owner] > layer_of[module]:
                faults.append(f"{module} (layer {layer_of[module]}) uses {name}, defined by {owner} of the "
                              f"higher layer {layer_of[owner]}")
    return faults, len(modules)


def main():
    layer_of = {m: i for i, layer in enumerate(LAYERS) for m in layer}
    if len(sys.argv) > 1 and sys.argv[1] == "--objects":
        objects = [Path(p) for arg in sys.argv[2:] for p in arg.split(";") if p]
        faults, count = link_faults(objects, layer_of)
        for fault in faults:
            print(fault, file=sys.stderr)
        if faults or not count:
            return 1
        print(f"{count} object files, none uses what a higher layer defines")
        return 0

    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src"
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
