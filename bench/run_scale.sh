#!/bin/bash
# The scale benchmark: generated drawings through the program and its stages,
# with CGAL's noding of the same segments as the peer. Not part of CI.
#
#   bench/run_scale.sh [BUILD_DIR] [WORK_DIR] [WORKLOAD...]
#
# BUILD_DIR is a build configured with -DDXF2KMX_BENCH=ON and
# -DCMAKE_BUILD_TYPE=Release (default: build-fast-bench beside this folder);
# WORK_DIR holds the drawings and documents (default /tmp/dxf2kmx-scale, about
# 1.5 GB with the million-line drawing). Without WORKLOADs the standard set
# runs (see WorkloadScaleSet in workloads.cpp). Needs hyperfine for the whole
# runs (apt-get install hyperfine; /usr/bin/time is used without it) and GNU
# time for peak memory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fast-bench}
work=${2:-/tmp/dxf2kmx-scale}
shift $(( $# < 2 ? $# : 2 ))
build=$(cd "$build" && pwd)
mkdir -p "$work"
cd "$work"

scale_run=$build/bench/scale_run
cgal=$build/bench/cgal_noding
program=$build/app/dxf2kmx
for tool in "$scale_run" "$program"; do
    [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 1; }
done

workloads=("$@")
if (( ${#workloads[@]} == 0 )); then
    workloads=(grid-50 grid-100 grid-150 grid-200 grid-400 boxpleat-32 boxpleat-64 boxpleat-128
               random-10000 random-100000 dense-3000 noncrossing-1000000)
fi
# The straightforward pass is timed where it ends within about a minute.
reference_ok=" grid-50 grid-100 grid-150 boxpleat-32 boxpleat-64 random-10000 "

# Mean wall time in seconds of a shell command, hyperfine when there is one.
time_command() {
    local prepare=$1 command=$2
    if command -v hyperfine > /dev/null; then
        hyperfine --style none --warmup 1 --runs 5 --prepare "$prepare" --export-json t.json \
            "$command" > /dev/null 2>&1
        sed -n 's/.*"mean": *\([0-9.e+-]*\).*/\1/p' t.json | head -1
    else
        bash -c "$prepare"
        /usr/bin/time -f %e bash -c "$command" 2>&1 > /dev/null | tail -1
    fi
}

# key=value from a line of scale_run or cgal_noding output.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<< " $1"; }

printf '%-20s %8s %9s %8s %8s %8s %8s %9s %8s %9s %9s %8s\n' workload lines pieces import chop write \
    run peak_MB doc_MB cgal run/cgal ref/fast
for w in "${workloads[@]}"; do
    dxf=$w.dxf
    kmx=$w.kmx
    [[ -f $dxf ]] || "$scale_run" dxf "$w" "$dxf" > /dev/null
    lines=$(grep -c '^LINE$' "$dxf")

    # Stages, in one process, the document written to a real file.
    reference=()
    [[ $reference_ok == *" $w "* ]] && reference=(--reference)
    # Documents written before are flushed to the disk first: the kernel
    # writing them back meanwhile would slow what is timed.
    sync
    stages=$("$scale_run" stages "$dxf" "$kmx" "${reference[@]}")

    # The whole program, as a user runs it (no document yet, so no question).
    run=$(time_command "rm -f $kmx; sync" "$program $dxf > /dev/null")
    rm -f "$kmx"
    peak=$( { /usr/bin/time -f '%M' "$program" "$dxf" > /dev/null; } 2>&1 | tail -1)
    doc_bytes=$(stat -c %s "$kmx")

    cgal_time=-
    ratio=-
    if [[ -x $cgal ]]; then
        cgal_time=$(field "$("$cgal" "$dxf")" noding)
        ratio=$(awk -v a="$run" -v b="$cgal_time" 'BEGIN { printf "%.2f", a / b }')
    fi
    printf '%-20s %8d %9s %8s %8s %8s %8.3f %9.1f %8.1f %9s %9s %8s\n' "$w" "$lines" \
        "$(field "$stages" pieces)" "$(field "$stages" import)" "$(field "$stages" chop)" \
        "$(field "$stages" write)" "$run" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
        "$(awk -v b="$doc_bytes" 'BEGIN { print b / 1e6 }')" "$cgal_time" "$ratio" \
        "$(field "$stages" ratio)"
    if [[ ${#reference[@]} -gt 0 && $(field "$stages" same) != yes ]]; then
        echo "  $w: the fast and the straightforward pass differ" >&2
        exit 1
    fi

    # The largest drawing's floor: reading its bytes and writing as many
    # bytes as its document has, raw.
    if [[ $w == noncrossing-* ]]; then
        raw=$(time_command "rm -f raw.out; sync" "cat $dxf > /dev/null && head -c $doc_bytes /dev/zero > raw.out")
        rm -f raw.out
        echo "  $w: raw copy $raw s; whole run / raw = $(awk -v a="$run" -v b="$raw" 'BEGIN { printf "%.2f", a / b }')"
    fi
    rm -f "$kmx"
done
