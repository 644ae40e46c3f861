#!/bin/sh
# The crease graph's cost on the benchmark's drawings: for each, the whole
# conversion alone, then with the graph, its files and the check
# (--fold --cp --check), with the time and peak-memory ratios.
#   bench/run_graph.sh BUILD_DIR [NAME...]
set -eu
build=$1
shift
[ $# -gt 0 ] || set -- grid-400 boxpleat-128 random-100000 noncrossing-1000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "$@"; do
  "$build/bench/scale_run" dxf "$name" "$work/$name.dxf" >/dev/null
  plain=$("$build/bench/graph_run" "$work/$name.dxf")
  with=$("$build/bench/graph_run" "$work/$name.dxf" --graph)
  peak0=$(echo "$plain" | sed 's/.*peak_MB=//')
  peak1=$(echo "$with" | sed 's/.*peak_MB=//')
  echo "$name: $with memory_ratio=$(echo "scale=3; $peak1 / $peak0" | bc)"
  rm -f "$work/$name.dxf"
done
