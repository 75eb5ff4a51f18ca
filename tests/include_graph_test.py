"""The product's include graph: no cycle between files, and each folder leans only on the folders
below it (presets keep no window code, the saved state and the models stand on their own).

    include_graph_test.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

# Folder -> folders its files must not include.
FORBIDDEN = {
    "models": ("engine", "presets", "editor", "state"),
    "state": ("engine", "presets", "editor", "models"),
    "presets": ("engine", "editor", "models"),
    "editor": ("models",),
}


def includes(source_dir, path):
    for name in re.findall(r'^\s*#include\s+"([^"]+)"', path.read_text(), re.M):
        for candidate in (path.parent / name, source_dir / name):
            if candidate.exists():
                yield candidate.resolve()
                break


def top_folder(source_dir, path):
    return path.relative_to(source_dir).parts[0]


def main():
    source_dir = Path(sys.argv[1]).resolve()
    files = sorted(p.resolve() for p in source_dir.rglob("*") if p.suffix in (".h", ".cpp"))
    graph = {f: list(includes(source_dir, f)) for f in files}
    problems = []

    for f, targets in graph.items():
        for t in targets:
            if top_folder(source_dir, t) in FORBIDDEN.get(top_folder(source_dir, f), ()):
                problems.append(f"{f.relative_to(source_dir)} includes {t.relative_to(source_dir)}")

    # Depth-first search for a back edge.
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for t in graph.get(node, ()):
            if state.get(t) == "open":
                cycle = trail[trail.index(t):] + [t]
                problems.append("include cycle: " + " -> ".join(str(c.relative_to(source_dir)) for c in cycle))
            elif t not in state:
                visit(t, trail + [t])
        state[node] = "done"

    for f in files:
        if f not in state:
            visit(f, [f])

    for p in problems:
        print(p)
    print(f"{len(files)} files, {sum(len(t) for t in graph.values())} includes, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
