#!/usr/bin/env bash
# The reading as a CAD program shows a drawing (--cad), measured on real
# drawings against ezdxf's reading (tests/cad/cad_reference.py, Debian's
# python3-ezdxf): the share of the straight segments ezdxf shows that become
# creases of the right type, the drawings converted whole, and the extra
# creases (lines of hidden layers or paper space would be among them); then
# the older reading with --polylines --layer-colours against the same
# reference.
# Usage: bash bench/cad_samples.sh [PROGRAM [SAMPLES_DIR]]
#   defaults: build/app/dxf2kmx and the samples copied into tests/data/cad;
#   give SAMPLES_DIR to measure a larger folder of drawings
set -euo pipefail
here="$(dirname "$0")"
program="${1:-build/app/dxf2kmx}"
samples="${2:-$here/../tests/data/cad}"
mapfile -t drawings < <(find "$samples" -type f -iname '*.dxf' | sort)
echo "== --cad"
/usr/bin/python3 "$here/../tests/cad/cad_reference.py" "$program" "${drawings[@]}" | grep -v '^whole'
echo "== --polylines --layer-colours"
/usr/bin/python3 "$here/../tests/cad/cad_reference.py" --options=--polylines,--layer-colours "$program" \
    "${drawings[@]}" | tail -1
