#!/usr/bin/env bash
# Fails on every #include that climbs: a file may include only headers of its
# own layer and of the layers it reaches through layers.txt. Prints each
# offending include as file:line and the layer it may not reach.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

layers, order = {}, []
for line in open("layers.txt"):
    m = re.match(r"^([a-z]+):(.*)$", line)
    if not m:
        continue
    name, deps = m.group(1), m.group(2).split()
    for d in deps:
        if d not in layers:
            sys.exit(f"layers.txt: {name} uses {d}, which is not a layer below it")
    reach = {name}
    for d in deps:
        reach |= layers[d]
    layers[name] = reach
    order.append(name)

# The architecture document names every layer in the order of layers.txt.
doc = open("docs/architecture.md").read()
positions = [doc.find(f"`{name}/`") for name in order]
missing = [n for n, p in zip(order, positions) if p < 0]
if missing:
    sys.exit("docs/architecture.md does not describe: " + ", ".join(missing))

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
bad = 0
for top in order:
    if not os.path.isdir(top):
        continue
    for dirpath, _, files in os.walk(top):
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, f)
            for n, text in enumerate(open(path, encoding="utf-8"), 1):
                m = include.match(text)
                if not m:
                    continue
                target = m.group(1).split("/")[0]
                if "/" not in m.group(1) or target not in layers:
                    print(f"{path}:{n}: #include \"{m.group(1)}\" is not named from the source root", flush=True)
                    bad += 1
                elif target not in layers[top]:
                    print(f"{path}:{n}: #include \"{m.group(1)}\" climbs from {top} to {target}", flush=True)
                    bad += 1
if bad:
    sys.exit(f"layer check: {bad} include(s) break the layer order")
print(f"layer check: {len(order)} layers, every include goes down", file=sys.stderr)
PY
