#!/bin/bash
# The scale benchmark: generated drawings through the program and its stages,
# with CGAL's noding of the same segments as the peer. Not part of CI.
#
#   bench/run_scale.sh [BUILD_DIR] [WORK_DIR] [WORKLOAD... | standard | layouts | all]
#
# BUILD_DIR is a build configured with -DDXF2KMX_BENCH=ON and
# -DCMAKE_BUILD_TYPE=Release (default: build-fast-bench beside this folder);
# WORK_DIR holds the drawings and documents (default /tmp/dxf2kmx-scale, about
# 1.5 GB with the million-line drawings). Without WORKLOADs the standard set
# runs (WorkloadScaleSet in workloads.cpp); `layouts` names the layout set
# (WorkloadLayoutSet), `all` both. Needs hyperfine for the whole runs
# (apt-get install hyperfine; without it every time is one run) and GNU time.
#
# Every run of the program, of its stages and of CGAL's process ends after
# TIMEOUT seconds (default 120); its time then prints as "> TIMEOUT".
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fast-bench}
work=${2:-/tmp/dxf2kmx-scale}
shift $(( $# < 2 ? $# : 2 ))
build=$(cd "$build" && pwd)
limit=${TIMEOUT:-120}
mkdir -p "$work"
cd "$work"

scale_run=$build/bench/scale_run
cgal=$build/bench/cgal_noding
program=$build/app/dxf2kmx
for tool in "$scale_run" "$program"; do
    [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 1; }
done

standard=(grid-50 grid-100 grid-150 grid-200 grid-400 boxpleat-32 boxpleat-64 boxpleat-128
          random-10000 random-100000 dense-3000 noncrossing-1000000)
layouts=()
for family in corner stray falloff longshort collinear staircase rings hatch smallangle overdrawn copies \
              far8 far9 tiny zigzag fan; do
    case $family in
        smallangle) layouts+=("$family-300" "$family-600") ;;
        far8 | far9) layouts+=("$family-10000" "$family-20000") ;;
        tiny) layouts+=("$family-80000" "$family-160000") ;;
        fan) layouts+=("$family-8000" "$family-16000") ;;
        *) layouts+=("$family-20000" "$family-40000") ;;
    esac
done
layouts+=(staircase-1000000 zigzag-1000000)

workloads=()
for w in "${@:-standard}"; do
    case $w in
        standard) workloads+=("${standard[@]}") ;;
        layouts) workloads+=("${layouts[@]}") ;;
        all) workloads+=("${standard[@]}" "${layouts[@]}") ;;
        *) workloads+=("$w") ;;
    esac
done
# The straightforward pass is timed where it ends within about a minute.
reference_ok=" grid-50 grid-100 grid-150 boxpleat-32 boxpleat-64 random-10000 "
# Runs shorter than this many seconds are timed again as the mean of five.
repeat_below=5

# time_once OUT COMMAND...: wall seconds of one run of a command, or
# "> limit" when the timeout ended it; its standard output goes to OUT and
# its peak resident KB to $work/peak.txt.
time_once() {
    local out=$1 status=0
    shift
    /usr/bin/time -f '%e %M' -o time.txt timeout "$limit" "$@" < /dev/null > "$out" 2> /dev/null || status=$?
    if (( status == 124 )); then
        echo "> $limit"
        echo - > peak.txt
        return
    fi
    read -r seconds peak < time.txt
    echo "$peak" > peak.txt
    echo "$seconds"
}

# Mean wall seconds of five runs of a shell command, hyperfine when there is one.
time_mean() {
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

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall seconds since START, an $EPOCHREALTIME.
elapsed() { awk -v s="$1" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.6f", e - s }'; }

# time_pair PREPARE_A COMMAND_A PREPARE_B COMMAND_B: "a b", the median wall
# seconds of five runs of each command, run in turn (A, B, A, B, ...) after
# a warm-up run of each, each after its PREPARE (not timed). This machine
# has slow spells lasting seconds that can add half to a time: taken in
# turn, the two commands meet them alike, and their ratio holds where two
# means taken minutes apart do not.
time_pair() {
    local prepare_a=$1 a=$2 prepare_b=$3 b=$4 k start
    local -a as=() bs=()
    for ((k = 0; k <= 5; ++k)); do
        eval "$prepare_a"
        start=$EPOCHREALTIME
        eval "$a" > /dev/null 2>&1 || true
        (( k > 0 )) && as+=("$(elapsed "$start")")
        eval "$prepare_b"
        start=$EPOCHREALTIME
        eval "$b" > /dev/null 2>&1 || true
        (( k > 0 )) && bs+=("$(elapsed "$start")")
    done
    echo "$(median "${as[@]}") $(median "${bs[@]}")"
}

is_number() { [[ $1 =~ ^[0-9]+(\.[0-9]*)?([eE][+-]?[0-9]+)?$ ]]; }
# True for a time short enough to be timed again (under $repeat_below s).
short() { is_number "$1" && awk -v t="$1" -v r="$repeat_below" 'BEGIN { exit !(t < r) }'; }
# Seconds to three decimals; anything else as it is.
seconds() { if is_number "$1"; then awk -v t="$1" 'BEGIN { printf "%.3f", t }'; else echo "$1"; fi; }
# a / b to the given decimals; ">x" when a timed out, "<x" when b did, "-"
# when unknown.
ratio() {
    local a=$1 b=$2 decimals=${3:-2}
    if is_number "$a" && is_number "$b"; then
        awk -v a="$a" -v b="$b" -v d="$decimals" 'BEGIN { printf "%.*f", d, a / b }'
    elif [[ $a == ">"* ]] && is_number "$b"; then
        awk -v a="${a#> }" -v b="$b" -v d="$decimals" 'BEGIN { printf ">%.*f", d, a / b }'
    elif is_number "$a" && [[ $b == ">"* ]]; then
        awk -v a="$a" -v b="${b#> }" -v d="$decimals" 'BEGIN { printf "<%.*f", d, a / b }'
    else
        echo -
    fi
}

# key=value from a line of scale_run or cgal_noding output; "-" when missing.
field() {
    local v
    v=$(sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<< " $1")
    echo "${v:--}"
}

# Whole runs and pieces by drawing, for the doubling ratios.
declare -A run_of pieces_of

printf '%-19s %8s %9s %7s %7s %7s %8s %8s %8s %8s %8s %8s %6s %6s %8s %8s\n' workload lines pieces \
    import chop write run peak_MB B/piece doc_MB cgal_run cgal_nod run/cg x2 pieces_x2 ref/fast
for w in "${workloads[@]}"; do
    dxf=$w.dxf
    kmx=$w.kmx
    [[ -f $dxf ]] || "$scale_run" dxf "$w" "$dxf" > /dev/null
    lines=$(grep -c '^LINE$' "$dxf")

    # The whole program, as a user runs it (no document yet, so no question):
    # once with its peak memory; timed again where short, after CGAL's first
    # run below.
    rm -f "$kmx"
    sync
    run=$(time_once /dev/null "$program" "$dxf")
    peak=$(cat peak.txt)
    doc_bytes=-
    is_number "$run" && doc_bytes=$(stat -c %s "$kmx")
    rm -f "$kmx"

    # Stages, in one process, the document written to a real file; left out
    # when the whole run did not end in time.
    stages=
    if is_number "$run"; then
        reference=()
        [[ $reference_ok == *" $w "* ]] && reference=(--reference)
        # Documents written before are flushed to the disk first: the kernel
        # writing them back meanwhile would slow what is timed.
        sync
        stages=$(timeout "$limit" "$scale_run" stages "$dxf" "$kmx" "${reference[@]}" || true)
        if [[ -n $stages && ${#reference[@]} -gt 0 && $(field "$stages" same) != yes ]]; then
            echo "  $w: the fast and the straightforward pass differ" >&2
            exit 1
        fi
    fi
    pieces=$(field "$stages" pieces)

    # CGAL's whole process (its import included), once, and its own figure
    # for the noding alone. Short runs are timed again: where both are short
    # in turn (time_pair), their medians shown; else each the mean of five.
    cgal_run=-
    cgal_noding=-
    if [[ -x $cgal ]]; then
        cgal_run=$(time_once out.txt "$cgal" "$dxf")
        cgal_noding=$(field "$(cat out.txt)" noding)
    fi
    if short "$run" && short "$cgal_run"; then
        read -r run cgal_run < <(time_pair "rm -f $kmx; sync" "$program $dxf" : "$cgal $dxf")
    elif short "$run"; then
        run=$(time_mean "rm -f $kmx; sync" "$program $dxf > /dev/null")
    elif short "$cgal_run"; then
        cgal_run=$(time_mean "" "$cgal $dxf")
    fi
    rm -f "$kmx"

    # Doubling: this drawing's whole run over that of the same family at
    # half the lines, when that ran before in this run.
    family=${w%-*}
    n=${w##*-}
    half=$family-$(( n / 2 ))
    run_of[$w]=$run
    pieces_of[$w]=$pieces
    x2=-
    pieces_x2=-
    if (( n % 2 == 0 )) && [[ -n ${run_of[$half]:-} ]]; then
        x2=$(ratio "$run" "${run_of[$half]}")
        pieces_x2=$(ratio "$pieces" "${pieces_of[$half]}")
    fi

    bytes_per_piece=-
    is_number "$peak" && is_number "$pieces" && bytes_per_piece=$(ratio "$(( peak * 1024 ))" "$pieces" 0)
    printf '%-19s %8d %9s %7s %7s %7s %8s %8s %8s %8s %8s %8s %6s %6s %8s %8s\n' "$w" "$lines" "$pieces" \
        "$(field "$stages" import)" "$(field "$stages" chop)" "$(field "$stages" write)" "$(seconds "$run")" \
        "$(is_number "$peak" && awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }' || echo -)" \
        "$bytes_per_piece" \
        "$(is_number "$doc_bytes" && awk -v b="$doc_bytes" 'BEGIN { printf "%.1f", b / 1e6 }' || echo -)" \
        "$(seconds "$cgal_run")" "$cgal_noding" "$(ratio "$run" "$cgal_run")" "$x2" "$pieces_x2" \
        "$(field "$stages" ratio)"

    # The million-line drawings' floor: reading their bytes and writing as
    # many bytes as their document has, raw, timed in turn with the whole
    # program as CGAL's process is.
    if [[ ($w == noncrossing-* || $w == staircase-*) && $n -ge 1000000 ]] && is_number "$doc_bytes"; then
        read -r whole raw < <(time_pair "rm -f $kmx; sync" "$program $dxf" "rm -f raw.out; sync" \
            "cat $dxf > /dev/null && head -c $doc_bytes /dev/zero > raw.out")
        rm -f raw.out "$kmx"
        echo "  $w: whole run $(seconds "$whole") s, raw copy $(seconds "$raw") s, taken in turn;" \
            "whole run / raw = $(ratio "$whole" "$raw")"
    fi
    rm -f "$kmx"
done
