#!/usr/bin/env python3
"""Holds the program's crease graph, FOLD and .cp files and folding check to an
implementation of its own, written the plain way: every pair of edges for
planarity, bridges by depth-first search, faces and angles recomputed from the
FOLD file's own coordinates, and the FOLD file read with the json module and
held to the format's rules.

    crease_crosscheck.py PROGRAM LAYOUT_TOOL WORK_DIR [DRAWING.dxf ...]

Runs PROGRAM on generated patterns that fold flat (Miura folds, a square
twist, a waterbomb base, box pleats turned by a diagonal), on the same broken
on purpose (a vertex moved, a crease flipped, a crease removed, a crease
ending inside the sheet), on small drawings of every layout family of the
benchmark (written by LAYOUT_TOOL) and on the drawings named."""

import json
import math
import os
import re
import subprocess
import sys

MOUNTAIN, VALLEY, BORDER, AUX = 2, 3, 1, 0
COLOUR = {VALLEY: 1, MOUNTAIN: 5, BORDER: 3, AUX: 7}  # the import's colour table backwards
failures = []


def fail(what, why):
    failures.append(f"{what}: {why}")


# ---- drawings ----------------------------------------------------------------

def dxf_text(lines):
    out = ["0", "SECTION", "2", "ENTITIES"]
    for (x0, y0, x1, y1, t) in lines:
        out += ["0", "LINE", "8", "0", "62", str(COLOUR[t]),
                "10", repr(float(x0)), "20", repr(float(y0)), "11", repr(float(x1)), "21", repr(float(y1))]
    out += ["0", "ENDSEC", "0", "EOF"]
    return "\n".join(out) + "\n"


def frame(x0, y0, x1, y1):
    return [(x0, y0, x1, y0, BORDER), (x1, y0, x1, y1, BORDER), (x1, y1, x0, y1, BORDER), (x0, y1, x0, y0, BORDER)]


def miura(n, m, a=10.0, b=8.0, d=3.0):
    """n columns by m rows of parallelograms; rows alternate mountain and valley,
    the zigzag's segments take the type that Kawasaki's smallest angle wants."""
    y = lambda i, j: j * b + (i % 2) * d
    flip = lambda t: VALLEY if t == MOUNTAIN else MOUNTAIN
    lines = []
    for j in range(m + 1):
        row = MOUNTAIN if j % 2 == 0 else VALLEY
        t = BORDER if j in (0, m) else row
        for i in range(n):
            lines.append((i * a, y(i, j), (i + 1) * a, y(i + 1, j), t))
    for i in range(n + 1):
        for j in range(m):
            row = MOUNTAIN if j % 2 == 0 else VALLEY
            t = BORDER if i in (0, n) else (row if i % 2 == 1 else flip(row))
            lines.append((i * a, y(i, j), i * a, y(i, j + 1), t))
    return lines


def twist():
    """A square twist: the centre square's sides mountains, from each corner a
    mountain and a valley pleat line out to the sheet's edge."""
    lines = frame(-4, -4, 4, 4)
    corners = [(1, 1), (-1, 1), (-1, -1), (1, -1)]
    for k, (cx, cy) in enumerate(corners):
        nx, ny = corners[(k + 1) % 4]
        lines.append((cx, cy, nx, ny, MOUNTAIN))
        for degrees, t in ((45 + 90 * k, MOUNTAIN), (315 + 90 * k, VALLEY)):
            dx, dy = round(math.cos(math.radians(degrees))), round(math.sin(math.radians(degrees)))
            s = min((4 - cx) / dx if dx > 0 else (-4 - cx) / dx, (4 - cy) / dy if dy > 0 else (-4 - cy) / dy)
            lines.append((cx, cy, cx + s * dx, cy + s * dy, t))
    return lines


def waterbomb():
    """Both diagonals valleys, one middle line mountains, each drawn from the centre."""
    rays = [(2, 2, VALLEY), (-2, 2, VALLEY), (-2, -2, VALLEY), (2, -2, VALLEY), (2, 0, MOUNTAIN), (-2, 0, MOUNTAIN)]
    return frame(-2, -2, 2, 2) + [(0, 0, x, y, t) for (x, y, t) in rays]


def box_pleat():
    """Two pleats turned through a right angle by a diagonal crease."""
    lines = frame(-4, -4, 4, 4)
    lines += [(-4, -4, 1, 1, VALLEY), (1, 1, 2, 2, MOUNTAIN), (2, 2, 4, 4, VALLEY)]
    lines += [(-4, 1, 1, 1, MOUNTAIN), (1, 1, 1, -4, MOUNTAIN), (-4, 2, 2, 2, VALLEY), (2, 2, 2, -4, VALLEY)]
    return lines


def interior_vertices(lines):
    ends = {}
    for (x0, y0, x1, y1, t) in lines:
        for p in ((x0, y0), (x1, y1)):
            ends.setdefault(p, []).append(t)
    return [p for p, ts in ends.items() if BORDER not in ts and len(ts) > 1]


def broken(lines):
    """The pattern broken four ways, each at its first interior vertex."""
    v = interior_vertices(lines)[0]
    moved = [tuple((x + 0.3, y + 0.1) if (x, y) == v else (x, y) for (x, y) in ((l[0], l[1]), (l[2], l[3])))
             for l in lines]
    moved = [(a[0], a[1], b[0], b[1], l[4]) for (a, b), l in zip(moved, lines)]
    at_v = [i for i, l in enumerate(lines) if (l[0], l[1]) == v or (l[2], l[3]) == v]
    flipped = list(lines)
    l = flipped[at_v[0]]
    flipped[at_v[0]] = (l[0], l[1], l[2], l[3], VALLEY if l[4] == MOUNTAIN else MOUNTAIN)
    removed = [l for i, l in enumerate(lines) if i != at_v[0]]
    # A crease from the vertex a third of the way towards a neighbour's far end, stopping in a face.
    l = lines[at_v[0]]
    far = (l[2], l[3]) if (l[0], l[1]) == v else (l[0], l[1])
    ox, oy = far[0] - v[0], far[1] - v[1]
    mid = (v[0] + ox * 0.5 - oy * 0.25, v[1] + oy * 0.5 + ox * 0.25)
    ending = lines + [(v[0], v[1], mid[0], mid[1], VALLEY)]
    return {"vertex moved": moved, "crease flipped": flipped, "crease removed": removed,
            "crease ending in the sheet": ending}


# ---- the files read back ------------------------------------------------------

def read_fold(path, what):
    with open(path, "rb") as f:
        data = f.read()
    try:
        fold = json.loads(data.decode("ascii"))
    except (UnicodeDecodeError, ValueError) as e:
        fail(what, f"the FOLD file is no JSON: {e}")
        return None
    fixed = {"file_spec": 1.2, "file_creator": "dxf2kmx", "file_classes": ["singleModel"],
             "frame_classes": ["creasePattern"], "frame_attributes": ["2D"], "frame_unit": "unit"}
    for key, value in fixed.items():
        if fold.get(key) != value:
            fail(what, f"{key} is {fold.get(key)!r}, not {value!r}")
    V = fold.get("vertices_coords")
    E = fold.get("edges_vertices")
    A = fold.get("edges_assignment")
    angle = fold.get("edges_foldAngle")
    F = fold.get("faces_vertices")
    if not all(isinstance(x, list) for x in (V, E, A, angle, F)):
        fail(what, "a frame array is missing")
        return None
    for c in V:
        if len(c) != 2 or not all(isinstance(x, (int, float)) and math.isfinite(x) for x in c):
            fail(what, f"a vertex is not two finite numbers: {c}")
    if not (len(E) == len(A) == len(angle)):
        fail(what, "the edge arrays differ in length")
    seen = set()
    for k, e in enumerate(E):
        if len(e) != 2 or not all(isinstance(i, int) and 0 <= i < len(V) for i in e) or e[0] == e[1]:
            fail(what, f"edge {k} is not two distinct vertices: {e}")
            continue
        key = (min(e), max(e))
        if key in seen:
            fail(what, f"edge {k} repeats {key}")
        seen.add(key)
    want = {"M": -180, "V": 180, "B": 0, "F": 0}
    for k, (a, fa) in enumerate(zip(A, angle)):
        if a not in want or fa != want[a]:
            fail(what, f"edge {k}: assignment {a!r} with fold angle {fa!r}")
    for k, face in enumerate(F):
        if len(face) < 3 or not all(isinstance(i, int) and 0 <= i < len(V) for i in face):
            fail(what, f"face {k} is not three or more vertices")
            continue
        for i in range(len(face)):
            if (min(face[i], face[i - 1]), max(face[i], face[i - 1])) not in seen:
                fail(what, f"face {k} steps along no edge")
                break
        if face_area(V, face) <= 0:
            fail(what, f"face {k} is not counter-clockwise")
    return fold


def face_steps(face):
    return [(face[i], face[(i + 1) % len(face)]) for i in range(len(face))]


def face_area(V, face):
    """Twice the signed area, leaving out edges walked both ways."""
    steps = face_steps(face)
    both = {(a, b) for (a, b) in steps if (b, a) in steps}
    x0, y0 = V[face[0]]
    s = 0.0
    for (a, b) in steps:
        if (a, b) in both:
            continue
        s += (V[a][0] - x0) * (V[b][1] - y0) - (V[b][0] - x0) * (V[a][1] - y0)
    return s


def read_cp(path, fold, what):
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    rows = text.split("\n")
    if rows[-1] != "":
        fail(what, "the .cp file does not end in a line end")
    rows = rows[:-1]
    number = r"-?(?:\d+\.?\d*(?:e[+-]\d+)?)"
    kinds = {"1": "B", "2": "M", "3": "V", "0": "F"}
    V, E, A = fold["vertices_coords"], fold["edges_vertices"], fold["edges_assignment"]
    if len(rows) != len(E):
        fail(what, f".cp has {len(rows)} lines for {len(E)} edges")
        return
    for k, row in enumerate(rows):
        if not re.fullmatch(rf"[0-3]( {number}){{4}}", row):
            fail(what, f".cp line {k + 1} is malformed: {row!r}")
            return
        t, *xy = row.split(" ")
        want = V[E[k][0]] + V[E[k][1]]
        if kinds[t] != A[k] or [float(x) for x in xy] != [float(x) for x in want]:
            fail(what, f".cp line {k + 1} is not edge {k}")
            return


def kmx_lines(path):
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    values = re.findall(r"<(int|double)>([^<]*)</", text)
    out = []
    # Each entry: type, x0, x1, y0, y1; then the document's own three values.
    for i in range(0, len(values) - 3, 5):
        t, x0, x1, y0, y1 = (v for _, v in values[i:i + 5])
        if "#" in x0 + x1 + y0 + y1:
            continue
        out.append((float(x0), float(y0), float(x1), float(y1), int(t)))
    return out


# ---- the graph recomputed -------------------------------------------------------

def orient(a, b, c):
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])


def strictly_inside(a, b, c):
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    if abs(orient(a, b, c)) / length > 1e-9:
        return False
    t = ((c[0] - a[0]) * (b[0] - a[0]) + (c[1] - a[1]) * (b[1] - a[1])) / (length * length)
    return t * length > 1e-9 and (1 - t) * length > 1e-9


def check_planar(V, E, what):
    for i in range(len(E)):
        a, b = V[E[i][0]], V[E[i][1]]
        for j in range(i + 1, len(E)):
            c, d = V[E[j][0]], V[E[j][1]]
            sine = abs((b[0] - a[0]) * (d[1] - c[1]) - (b[1] - a[1]) * (d[0] - c[0])) / (
                math.hypot(b[0] - a[0], b[1] - a[1]) * math.hypot(d[0] - c[0], d[1] - c[1]))
            if set(E[i]) & set(E[j]) or sine <= 1e-12:  # lines of one direction can only overlap
                crossing = False
            else:
                o1, o2, o3, o4 = orient(a, b, c), orient(a, b, d), orient(c, d, a), orient(c, d, b)
                crossing = o1 * o2 < 0 and o3 * o4 < 0
            if crossing or any(strictly_inside(p, q, r) for (p, q, r) in ((a, b, c), (a, b, d), (c, d, a), (c, d, b))):
                fail(what, f"edges {i} and {j} cross or overlap")
                return


def bridges(nv, E):
    adj = [[] for _ in range(nv)]
    for k, (u, v) in enumerate(E):
        adj[u].append((v, k))
        adj[v].append((u, k))
    order, low, found = [-1] * nv, [0] * nv, set()
    counter = 0
    for root in range(nv):
        if order[root] >= 0:
            continue
        stack = [(root, -1, iter(adj[root]))]
        order[root] = low[root] = counter
        counter += 1
        while stack:
            v, via, it = stack[-1]
            step = next(it, None)
            if step is None:
                stack.pop()
                if stack:
                    p = stack[-1][0]
                    low[p] = min(low[p], low[v])
                    if low[v] > order[p]:
                        found.add(via)
                continue
            w, k = step
            if k == via:
                continue
            if order[w] >= 0:
                low[v] = min(low[v], order[w])
            else:
                order[w] = low[w] = counter
                counter += 1
                stack.append((w, k, iter(adj[w])))
    return found


def components(nv, E):
    parent = list(range(nv))

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a
    for (u, v) in E:
        parent[find(u)] = find(v)
    return len({find(v) for v in range(nv)})


def check_faces(fold, what):
    V, E, F = fold["vertices_coords"], fold["edges_vertices"], fold["faces_vertices"]
    if len(V) - len(E) + len(F) != components(len(V), E):
        fail(what, f"V - E + F = {len(V) - len(E) + len(F)}, not C = {components(len(V), E)}")
    on = {}
    for f, face in enumerate(F):
        for (a, b) in face_steps(face):
            on.setdefault((min(a, b), max(a, b)), []).append(f)
    cut = bridges(len(V), E)
    for k, (u, v) in enumerate(E):
        faces = on.get((min(u, v), max(u, v)), [])
        one_or_two = len(faces) in (1, 2) and len(set(faces)) == len(faces)
        if not one_or_two and k not in cut:
            fail(what, f"edge {k} lies on {len(faces)} faces and is no bridge")
            return
    return on


def check_covered(fold, kmx, what):
    """Every document line lies along edges: its middle on an edge, each end
    near a vertex (within the stem's reach)."""
    V, E = fold["vertices_coords"], fold["edges_vertices"]
    for (x0, y0, x1, y1, t) in kmx:
        length = math.hypot(x1 - x0, y1 - y0)
        if length < 1e-6:
            continue
        mid = ((x0 + x1) / 2, (y0 + y1) / 2)
        on_edge = any(abs(orient(V[u], V[v], mid)) / max(1e-300, math.hypot(V[v][0] - V[u][0], V[v][1] - V[u][1])) < 1e-5
                      and min(V[u][0], V[v][0]) - 1e-5 <= mid[0] <= max(V[u][0], V[v][0]) + 1e-5
                      and min(V[u][1], V[v][1]) - 1e-5 <= mid[1] <= max(V[u][1], V[v][1]) + 1e-5 for (u, v) in E)
        reach = 0.005 * length * 2 + 1e-5  # the run a piece belongs to can be longer than it
        near = all(any(math.hypot(p[0] - c[0], p[1] - c[1]) <= max(reach, 0.005 * 400) for c in V)
                   for p in ((x0, y0), (x1, y1)))
        if not on_edge or not near:
            fail(what, f"document line {(x0, y0, x1, y1)} is not covered")
            return


def folding_faults(fold, on, tolerance):
    """Vertices breaking Maekawa or Kawasaki: interior ones (every edge at them
    on two faces, or twice on one, and none a border), mountains and valleys only."""
    V, E, A = fold["vertices_coords"], fold["edges_vertices"], fold["edges_assignment"]
    at = [[] for _ in V]
    for k, (u, v) in enumerate(E):
        at[u].append((k, v))
        at[v].append((k, u))
    faults = []
    for v, edges in enumerate(at):
        if not edges:
            continue
        if any(A[k] == "B" or len(on.get((min(v, w), max(v, w)), [])) != 2 for (k, w) in edges):
            continue
        folded = [(math.atan2(V[w][1] - V[v][1], V[w][0] - V[v][0]), A[k]) for (k, w) in edges if A[k] in "MV"]
        if not folded:
            continue
        folded.sort()
        m = sum(1 for _, a in folded if a == "M")
        vv = len(folded) - m
        sums = [0.0, 0.0]
        for i in range(len(folded)):
            nxt = folded[i + 1][0] if i + 1 < len(folded) else folded[0][0] + 2 * math.pi
            sums[i % 2] += math.degrees(nxt - folded[i][0])
        maekawa = abs(m - vv) != 2
        kawasaki = len(folded) % 2 == 1 or abs(sums[0] - 180) > tolerance or abs(sums[1] - 180) > tolerance
        if maekawa or kawasaki:
            faults.append((V[v][0], V[v][1], maekawa, kawasaki))
    return faults


def program_faults(stderr):
    out = []
    for row in stderr.splitlines():
        m = re.match(r"dxf2kmx: check: (Maekawa|Kawasaki) fails at \(([-0-9.]+), ([-0-9.]+)\) on the sheet", row)
        if m:
            out.append((m.group(1), float(m.group(2)), float(m.group(3))))
    summary = re.search(r"dxf2kmx: check: (\d+) of (\d+) interior vertices break a rule \((\d+) Maekawa, (\d+) Kawasaki", stderr)
    return out, summary


# ---- one run ------------------------------------------------------------------

def run(program, dxf, work, what, expect_flat=None):
    base = os.path.join(work, re.sub(r"[^A-Za-z0-9]+", "_", what))
    if isinstance(dxf, str) and dxf.endswith(".dxf") and os.path.exists(dxf):
        drawing = dxf
    else:
        drawing = base + ".dxf"
        with open(drawing, "w") as f:
            f.write(dxf)
    args = [program, "-q", "-f", "-o", base + ".kmx", "--fold", base + ".fold", "--cp", base + ".cp",
            "--check", "--check-limit", "1000000", drawing]
    p = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if p.returncode not in (0, 3):
        fail(what, f"status {p.returncode}: {p.stderr.strip()}")
        return
    fold = read_fold(base + ".fold", what)
    if fold is None:
        return
    read_cp(base + ".cp", fold, what)
    if len(fold["edges_vertices"]) <= 3000:
        check_planar(fold["vertices_coords"], fold["edges_vertices"], what)
    on = check_faces(fold, what)
    if on is None:
        return
    check_covered(fold, kmx_lines(base + ".kmx"), what)
    mine = folding_faults(fold, on, 0.01)
    theirs, summary = program_faults(p.stderr)
    if summary is None:
        fail(what, "no summary line from --check")
        return
    if int(summary.group(1)) != len(mine):
        fail(what, f"the program finds {summary.group(1)} faulty vertices, the recomputation {len(mine)}")
    # The program gives places to six decimals; so are the recomputed ones, for sorting alike.
    six = lambda v: float(f"{v:.6f}") + 0.0
    want = sorted([("Maekawa", six(x), six(y)) for (x, y, mk, kw) in mine if mk] +
                  [("Kawasaki", six(x), six(y)) for (x, y, mk, kw) in mine if kw])
    theirs = [(rule, x + 0.0, y + 0.0) for (rule, x, y) in theirs]
    got = sorted(theirs)
    if len(want) != len(got) or any(a[0] != b[0] or abs(a[1] - b[1]) > 1e-5 or abs(a[2] - b[2]) > 1e-5 for a, b in zip(want, got)):
        fail(what, f"fault lines differ: program {got[:3]}..., recomputed {want[:3]}...")
    if (p.returncode == 3) != bool(mine):
        fail(what, f"status {p.returncode} with {len(mine)} faults")
    if expect_flat is True and mine:
        fail(what, f"should fold flat, {len(mine)} faults")
    if expect_flat is False and not mine:
        fail(what, "broken on purpose, yet no fault")


def main():
    program, layout_tool, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    patterns = {"miura 5x4": miura(5, 4), "miura 8x7": miura(8, 7), "square twist": twist(),
                "waterbomb base": waterbomb(), "box pleats": box_pleat()}
    for name, lines in patterns.items():
        run(program, dxf_text(lines), work, name, expect_flat=True)
        for how, bad in broken(lines).items():
            run(program, dxf_text(bad), work, f"{name}, {how}", expect_flat=False)
    families = ["grid-8", "boxpleat-6", "random-300", "noncrossing-200", "corner-200", "stray-200", "falloff-200",
                "longshort-200", "collinear-200", "staircase-200", "rings-200", "hatch-200", "overdrawn-200",
                "copies-200", "smallangle-20", "dense-12"]
    for name in families:
        path = os.path.join(work, name + ".dxf")
        subprocess.run([layout_tool, name, path], check=True)
        run(program, path, work, name)
    for drawing in sys.argv[4:]:
        run(program, drawing, work, os.path.basename(drawing))
    for f in failures:
        print(f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
