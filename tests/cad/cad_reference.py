#!/usr/bin/python3
"""What a CAD program shows of a drawing, read by ezdxf (an independent
reader), held against what dxf2kmx --cad converts.

The reference: every straight segment of LINE, LWPOLYLINE and POLYLINE
entities in model space, block references expanded by ezdxf's own
transforms, with the colour a CAD program shows (own colour, by layer, by
block through the references, layer "0" inside a block taking the
reference's layer, true colour through the nearest palette entry) and
nothing hidden (invisible, paper space, frozen layers, layers that are off).

Usage: cad_reference.py [--require-whole] [--options=A,B] PROGRAM DRAWING...
Prints one line per drawing and a total; with --require-whole the status is 1
unless every drawing converts whole and nothing extra appears. The program
runs with --cad, or with the options given (--options=--polylines,--layer-colours
measures the older reading against the same reference).
"""
import collections
import math
import os
import subprocess
import sys
import tempfile

try:
    import ezdxf
    from ezdxf import colors
    from ezdxf.math import Vec3
except ImportError:  # the reference reader is missing: the test is skipped
    sys.exit(77)


def crease_type(colour):
    if colour == 1 or 10 <= colour <= 39:
        return 3
    if colour == 5 or 140 <= colour <= 199:
        return 2
    if colour == 3 or 60 <= colour <= 129:
        return 1
    return 0


def nearest(rgb):
    r, g, b = rgb
    best, best_d = 1, None
    for i in range(1, 256):
        pr, pg, pb = colors.int2rgb(colors.DXF_DEFAULT_COLORS[i])
        d = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


class Layers:
    def __init__(self, doc):
        self.table = {}
        for layer in doc.layers:
            colour = layer.dxf.get("color", 7)
            true = layer.dxf.get("true_color", None)
            shown = nearest(colors.int2rgb(true)) if true is not None else abs(colour)
            self.table[layer.dxf.name.upper()] = (shown, colour < 0, bool(layer.dxf.get("flags", 0) & 1))

    def get(self, name):
        return self.table.get(name.upper(), (256, False, False))


def own_colour(e):
    true = e.dxf.get("true_color", None)
    if true is not None:
        return nearest(colors.int2rgb(true))
    return e.dxf.get("color", 256)


def straight_segments(e):
    """The entity's straight segments in WCS, in vertex order."""
    kind = e.dxftype()
    if kind == "LINE":
        return [(Vec3(e.dxf.start), Vec3(e.dxf.end))], 0
    if kind == "LWPOLYLINE":
        pts = list(e.vertices_in_wcs())
        bulges = [p[4] for p in e.get_points("xyseb")]
        return chain(pts, bulges, e.closed)
    if kind == "POLYLINE":
        if e.is_polygon_mesh or e.is_poly_face_mesh:
            return [], 0
        verts = [v for v in e.vertices if not (v.dxf.get("flags", 0) & 16)]
        if e.is_3d_polyline:
            return chain([Vec3(v.dxf.location) for v in verts], [0.0] * len(verts), e.is_closed)
        ocs = e.ocs()
        z = Vec3(e.dxf.get("elevation", (0, 0, 0))).z
        pts = [ocs.to_wcs(Vec3(v.dxf.location.x, v.dxf.location.y, z)) for v in verts]
        return chain(pts, [v.dxf.get("bulge", 0.0) for v in verts], e.is_closed)
    return [], 0


def chain(pts, bulges, closed):
    segs, arcs = [], 0
    n = len(pts)
    pairs = [(i, i + 1) for i in range(n - 1)] + ([(n - 1, 0)] if closed and n > 1 else [])
    for i, j in pairs:
        if bulges[i]:
            arcs += 1
        else:
            segs.append((Vec3(pts[i]), Vec3(pts[j])))
    return segs, arcs


def walk(entities, layers, out, hidden, ref_layer=None, ref_colour=None):
    for e in entities:
        layer = e.dxf.get("layer", "0")
        if ref_layer is not None and layer == "0":
            layer = ref_layer
        colour, off, frozen = layers.get(layer)
        if e.dxf.get("invisible", 0) == 1 or (ref_layer is None and e.dxf.get("paperspace", 0) == 1) or frozen:
            hidden[0] += 1
            continue
        c = own_colour(e)
        if c == 0:
            c = ref_colour if ref_layer is not None else 0
        elif c == 256:
            c = colour
        if e.dxftype() == "INSERT":
            cells = e.multi_insert() if e.mcount > 1 else [e]
            for cell in cells:
                # A z scale of 0 flattens the block onto its plane, which a
                # plan view shows all the same; ezdxf cannot invert it.
                if cell.dxf.get("zscale", 1.0) == 0.0:
                    cell.dxf.zscale = 1.0
                try:
                    inner = list(cell.virtual_entities())
                except Exception:
                    continue
                walk(inner, layers, out, hidden, layer, c)
            continue
        if off:
            hidden[0] += 1
            continue
        segs, _ = straight_segments(e)
        for a, b in segs:
            out.append((crease_type(c), a.x, a.y, b.x, b.y))


# A header naming R2000, the first version with LWPOLYLINE.
R2000_HEADER = b"  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
UTF8_BOM = b"\xef\xbb\xbf"


def read_drawing(path):
    """ezdxf's reading of the drawing. A drawing without a header is read by
    ezdxf as R12, which has no LWPOLYLINE; ezdxf then drops the polylines'
    flags (a closed one reads open), where a CAD program reads them as
    written. Such a drawing is read again with a header naming R2000."""
    doc = ezdxf.readfile(path)
    if doc.dxfversion != "AC1009":
        return doc
    if not any(e.dxftype() == "LWPOLYLINE" for e in doc.entitydb.values()):
        return doc
    with open(path, "rb") as f:
        data = f.read()
    if b"$ACADVER" in data or data.startswith(b"AutoCAD Binary DXF"):
        return doc
    bom = UTF8_BOM if data.startswith(UTF8_BOM) else b""
    with tempfile.TemporaryDirectory() as work:
        headed = os.path.join(work, "headed.dxf")
        with open(headed, "wb") as f:
            f.write(bom + R2000_HEADER + data[len(bom):])
        return ezdxf.readfile(headed)


def reference(path):
    doc = read_drawing(path)
    out, hidden = [], [0]
    walk(doc.modelspace(), Layers(doc), out, hidden)
    return out


OPTIONS = ["--cad"]


def run_cad(program, path):
    """The program run with --cad (or OPTIONS) on a copy of the drawing, named
    alike in a folder of its own so that the echoed names agree from one run
    to the next."""
    with tempfile.TemporaryDirectory() as work:
        with open(path, "rb") as src, open(os.path.join(work, "d.dxf"), "wb") as dst:
            dst.write(src.read())
        return subprocess.run([os.path.abspath(program), *OPTIONS, "-f", "d.dxf"], capture_output=True,
                              stdin=subprocess.DEVNULL, cwd=work)


def converted(program, path):
    run = run_cad(program, path)
    out = []
    for line in run.stdout.decode("latin-1").splitlines():
        if line.startswith("numedge:"):
            break
        head, _, rest = line.partition(", ")
        if not rest or not head.isdigit():
            continue
        x0, y0, x1, y1 = (float(v) for v in rest.split(","))
        out.append((int(head), x0, -y0, x1, -y1))  # the diagnostic line shows y mirrored
    return out, run.returncode


# Segments match when their ends agree within this, either way round: the
# diagnostic line shows six decimals, and two readers' transforms may differ
# in the last bits.
TOLERANCE = 1e-4
CELL = 0.01


def cell_of(x, y):
    return (math.floor(x / CELL), math.floor(y / CELL))


def close(s, t):
    if s[0] != t[0]:
        return False
    same = all(abs(a - b) <= TOLERANCE for a, b in zip(s[1:], t[1:]))
    turned = all(abs(a - b) <= TOLERANCE for a, b in zip(s[1:], (t[3], t[4], t[1], t[2])))
    return same or turned


def matched(ref, got):
    """How many reference segments find a converted one (each used once)."""
    cells = collections.defaultdict(list)
    for i, s in enumerate(got):
        for x, y in ((s[1], s[2]), (s[3], s[4])):
            cells[cell_of(x, y)].append(i)
    used = [False] * len(got)
    right = 0
    for s in ref:
        cx, cy = cell_of(s[1], s[2])
        found = None
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for i in cells.get((cx + dx, cy + dy), ()):
                    if not used[i] and close(s, got[i]):
                        found = i
                        break
                if found is not None:
                    break
            if found is not None:
                break
        if found is not None:
            used[found] = True
            right += 1
    return right


def compare(program, path):
    try:
        ref = reference(path)
    except Exception as error:  # ezdxf cannot read it: nothing to hold against
        return None, str(error)
    got, status = converted(program, path)
    right = matched(ref, got)
    return (len(ref), right, len(got) - right, status), ""


def main(argv):
    whole_required = "--require-whole" in argv
    for arg in argv:
        if arg.startswith("--options="):
            OPTIONS[:] = [o for o in arg[len("--options="):].split(",") if o]
    argv = [a for a in argv if a != "--require-whole" and not a.startswith("--options=")]
    program, drawings = argv[0], argv[1:]
    total_ref = total_right = total_extra = whole = counted = 0
    for path in drawings:
        result, why = compare(program, path)
        if result is None:
            print(f"skipped {path}: ezdxf: {why[:80]}")
            continue
        n, right, extra, status = result
        counted += 1
        total_ref += n
        total_right += right
        total_extra += extra
        ok = right == n and extra == 0 and status == 0
        whole += ok
        print(f"{'whole' if ok else 'PART '} {right}/{n} right, {extra} extra, status {status}: {path}")
    share = 100.0 * total_right / total_ref if total_ref else 100.0
    print(f"segments {total_right}/{total_ref} of the right type ({share:.3f} %), {total_extra} extra; "
          f"drawings whole {whole}/{counted} ({100.0 * whole / max(counted, 1):.2f} %)")
    if whole_required and (whole != counted or total_extra):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
