#!/usr/bin/python3
"""Drawings made by ezdxf (an independent writer and reader), converted by
dxf2kmx --cad and held against ezdxf's own reading of them: nested and
arrayed block references at any angle and scale, extrusions off the z axis,
true colours, hidden layers, invisible entities and paper space; each saved
as ASCII (R2010 and R12) and as binary DXF, which must give the same console
text as the ASCII file of the same version.

Usage: cad_ezdxf_fixtures.py PROGRAM
Exit status 0 when every drawing converts whole, 77 when ezdxf is missing.
"""
import os
import sys
import tempfile

try:
    import ezdxf
except ImportError:
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cad_reference  # noqa: E402


def build(version):
    doc = ezdxf.new(version)
    doc.layers.add("RED", color=1)
    doc.layers.add("BLUE", color=5)
    off = doc.layers.add("OFF", color=3)
    off.off()
    frozen = doc.layers.add("ICE", color=1)
    frozen.freeze()
    if version != "R12":
        doc.layers.add("TRUE", color=7).rgb = (250, 5, 5)

    leaf = doc.blocks.new("LEAF", base_point=(1, 2))
    leaf.add_line((1, 2), (4, 2), dxfattribs={"color": 0})  # by block, on layer 0
    leaf.add_line((1, 2), (1, 5), dxfattribs={"layer": "RED"})
    leaf.add_line((1, 2), (3, 3), dxfattribs={"layer": "OFF"})
    leaf.add_polyline3d([(0, 0, 0), (2, 1, 4), (3, -1, 9)], dxfattribs={"color": 3})
    if version != "R12":
        leaf.add_lwpolyline([(0, 0), (2, 0, 0, 0, 0.4), (2, 2), (0, 2)], close=True,
                            dxfattribs={"color": 5, "extrusion": (0.3, 0.4, 0.866)})
    else:
        leaf.add_polyline2d([(0, 0), (2, 0), (2, 2)], close=True,
                            dxfattribs={"color": 5, "extrusion": (0.3, 0.4, 0.866), "elevation": (0, 0, 2)})

    tree = doc.blocks.new("TREE", base_point=(0, 0))
    tree.add_blockref("LEAF", (10, 0), dxfattribs={"color": 0, "rotation": 30})
    tree.add_blockref("LEAF", (20, 5), dxfattribs={"color": 3, "xscale": -1.5, "yscale": 0.5, "layer": "BLUE"})

    msp = doc.modelspace()
    msp.add_blockref("TREE", (100, 100), dxfattribs={"layer": "BLUE", "rotation": 45})
    msp.add_blockref("TREE", (-50, 0), dxfattribs={"color": 1, "extrusion": (0, 0, -1)})
    grid = msp.add_blockref("LEAF", (0, -80), dxfattribs={"color": 5, "rotation": 15})
    grid.grid(size=(2, 3), spacing=(20, 30))
    msp.add_blockref("LEAF", (0, 200), dxfattribs={"layer": "ICE"})
    msp.add_blockref("LEAF", (0, 300), dxfattribs={"layer": "OFF"})
    msp.add_line((0, 0), (9, 9), dxfattribs={"layer": "ICE"})
    msp.add_line((0, 0), (8, 9), dxfattribs={"color": 1, "invisible": 1})
    line = msp.add_line((5, 5), (6, 9), dxfattribs={"color": 1})
    if version != "R12":
        line.rgb = (0, 0, 250)
        msp.add_line((7, 5), (9, 9), dxfattribs={"layer": "TRUE"})
        doc.layout("Layout1").add_line((0, 0), (7, 9), dxfattribs={"color": 1})
    msp.add_polyline2d([(0, 0), (5, 1), (6, 6)], dxfattribs={"color": 1, "extrusion": (0, -0.6, 0.8),
                                                              "elevation": (0, 0, 3)})
    msp.add_text("LINE", dxfattribs={"layer": "RED"})
    return doc


def console(program, path):
    return cad_reference.run_cad(program, path).stdout


def main(program):
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for version in ("R2010", "R12"):
            doc = build(version)
            ascii_path = os.path.join(work, f"{version}.dxf")
            binary_path = os.path.join(work, f"{version}_bin.dxf")
            doc.saveas(ascii_path)
            doc.saveas(binary_path, fmt="bin")
            for path in (ascii_path, binary_path):
                result, why = cad_reference.compare(program, path)
                if result is None:
                    print(f"FAIL {path}: ezdxf cannot read its own drawing: {why}")
                    failures += 1
                    continue
                n, right, extra, status = result
                whole = right == n and extra == 0 and status == 0 and n > 0
                print(f"{'whole' if whole else 'FAIL '} {right}/{n} right, {extra} extra: {os.path.basename(path)}")
                failures += 0 if whole else 1
            if console(program, ascii_path) != console(program, binary_path):
                print(f"FAIL {version}: the binary file's console text differs from the ASCII file's")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
