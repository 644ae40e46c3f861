#!/usr/bin/env bash
# Peak memory of the program reading as a CAD program shows a drawing
# (--cad), on drawings made here: it should follow the segments placed, not
# the file's text.
#   exploded  1,000,000 LINE entities              (~60 MB of text, 10^6 segments)
#   blocks    one block of 1,000 lines, 1,000 refs (~0.1 MB of text, 10^6 segments)
#   texts     1,000 LINE and 1,000,000 TEXT entities (~50 MB of text, 10^3 segments)
# Usage: bash bench/cad_memory.sh [PROGRAM]   (default: build/app/dxf2kmx)
set -euo pipefail
program="$(realpath "${1:-build/app/dxf2kmx}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]

def line(out, x0, y0, x1, y1, colour):
    out.write(f"0\nLINE\n8\n0\n62\n{colour}\n10\n{x0!r}\n20\n{y0!r}\n11\n{x1!r}\n21\n{y1!r}\n")

def cell(i):
    cx, cy = (i % 40) * 2.0, (i // 40) * 2.0
    return cx + 0.2, cy + 0.3, cx + 1.4, cy + 1.1 + 0.0005 * i

with open(f"{work}/exploded.dxf", "w") as out:
    out.write("0\nSECTION\n2\nENTITIES\n")
    for j in range(1000):
        ox, oy = (j % 40) * 80.0, (j // 40) * 50.0
        for i in range(1000):
            x0, y0, x1, y1 = cell(i)
            line(out, x0 + ox, y0 + oy, x1 + ox, y1 + oy, 1 + i % 5)
    out.write("0\nENDSEC\n0\nEOF\n")

with open(f"{work}/blocks.dxf", "w") as out:
    out.write("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nCELLS\n10\n0\n20\n0\n")
    for i in range(1000):
        line(out, *cell(i), 1 + i % 5)
    out.write("0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
    for j in range(1000):
        out.write(f"0\nINSERT\n2\nCELLS\n10\n{(j % 40) * 80.0!r}\n20\n{(j // 40) * 50.0!r}\n")
    out.write("0\nENDSEC\n0\nEOF\n")

with open(f"{work}/texts.dxf", "w") as out:
    out.write("0\nSECTION\n2\nENTITIES\n")
    for i in range(1000):
        line(out, *cell(i), 1 + i % 5)
    for i in range(1000000):
        out.write(f"0\nTEXT\n8\n0\n10\n{i * 0.5!r}\n20\n3.0\n40\n1.0\n1\nlabel {i}\n")
    out.write("0\nENDSEC\n0\nEOF\n")
EOF

printf '%-10s %12s %14s %12s\n' drawing "text bytes" "peak RSS (KB)" "KB/segment"
for name in exploded blocks texts; do
    file="$work/$name.dxf"
    segments=$([ "$name" = texts ] && echo 1000 || echo 1000000)
    /usr/bin/time -o "$work/rss" -f '%M' "$program" -q -f --cad -o "$work/$name.kmx" "$file" >/dev/null 2>&1
    rss=$(tail -1 "$work/rss")
    printf '%-10s %12s %14s %12s\n' "$name" "$(stat -c %s "$file")" "$rss" "$(python3 -c "print(f'{$rss / $segments:.3f}')")"
done
/usr/bin/time -o "$work/rss" -f '%M' "$program" -q -f -o "$work/plain.kmx" "$work/exploded.dxf" >/dev/null 2>&1
rss=$(tail -1 "$work/rss")
printf '%-10s %12s %14s %12s\n' "exploded, without --cad" "" "$rss" ""
