#!/bin/sh
# Writes sample documents with kmx_sample and reads them back with Java's
# XMLDecoder. Exit 77 (skipped) when no Java compiler was found.
# Usage: run_kmx_decode_check.sh JAVAC JAVA KMX_SAMPLE WORK_DIR DRAWING
#   DRAWING is converted with --polylines and --layer-colours for one sample.
set -eu
javac=$1 java=$2 sample=$3 work=$4 drawing=$5
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x "$javac" ] || [ ! -x "$java" ]; then
    echo "no Java compiler or runtime ($javac, $java): skipped"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/classes"
"$javac" -d "$work/classes" "$here/KmxDecodeCheck.java" "$here"/plima/*.java
"$sample" "$work" "$drawing"
"$java" -cp "$work/classes" KmxDecodeCheck "$work/empty" "$work/one_line" "$work/many" "$work/options"
