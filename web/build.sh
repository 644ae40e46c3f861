#!/usr/bin/env bash
# Builds the page's converter: the conversion library compiled to WebAssembly
# with Debian's emscripten, as web/dist/dxf2kmx.js and web/dist/dxf2kmx.wasm.
# Usage: bash web/build.sh [BUILD_DIR]   (default: build-wasm/wasm)
# Needs the Debian packages emscripten and node-acorn (.ci/web installs them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-wasm/wasm}"

# Debian's emscripten runs its JavaScript optimizer with the system node and
# finds acorn only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

emcmake cmake -S "$root/web" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2
mkdir -p "$root/web/dist"
cp "$build/dxf2kmx.js" "$build/dxf2kmx.wasm" "$root/web/dist/"
# The module script is CommonJS to Node (the tests load it there too), while
# web/package.json makes .js files ES modules.
printf '{ "type": "commonjs" }\n' > "$root/web/dist/package.json"
echo "web/dist: $(wc -c < "$root/web/dist/dxf2kmx.wasm") bytes of wasm"
