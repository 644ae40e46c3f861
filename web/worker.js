// The conversion off the page's thread: a large drawing keeps this worker busy
// while the page stays responsive and can stop it.
//
// Messages in:  {id, bytes: ArrayBuffer, flags}  the drawing file's bytes; flags:
//               4 reads as a CAD program shows it (--cad),
//               1 converts polylines (--polylines), 2 takes by-layer colours
//               from the layers (--layer-colours)
// Messages out: {type: "ready", version}
//               {type: "progress", id, note}
//               {type: "result", id, lines, console, warnings, document: ArrayBuffer,
//                fold: ArrayBuffer, cp: ArrayBuffer, check, faults: [x0, y0, x1, y1, ...]}
//               fold and cp are the crease graph's files (--fold, --cp), check
//               the folding check's lines (--check), faults its failing vertices
//               {type: "error", id, message}   id is null when the module failed to load
"use strict";

importScripts("dist/dxf2kmx.js");

let modulePromise = null;

function describe(error) {
  if (error instanceof Error) return error.message;
  return String(error);
}

// Loads the WebAssembly module once; a failure is reported on every request.
function loadModule() {
  if (modulePromise === null) {
    modulePromise = createDxf2kmxModule({
      // The module looks for its .wasm beside the worker script otherwise.
      locateFile: (file) => new URL(`dist/${file}`, self.location.href).href,
      // The module's own messages (an abort's reason) go to the page's console.
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  }
  return modulePromise;
}

// Bytes [pointer, pointer + size) of the module's memory as a copy.
function heapCopy(module, pointer, size) {
  return module.HEAPU8.slice(pointer, pointer + size);
}

const latin1 = new TextDecoder("latin1");

// The console text is bytes: the drawing's own bytes can reach it only
// through numbers, so it is ASCII; latin1 shows any other byte as one
// character instead of failing.
function heapText(module, pointer, size) {
  return latin1.decode(heapCopy(module, pointer, size));
}

function convert(module, bytes, flags) {
  const input = new Uint8Array(bytes);
  // malloc(0) may give null; one byte more keeps the pointer valid.
  const pointer = module._malloc(input.length + 1);
  if (pointer === 0) throw new Error("the drawing does not fit into the converter's memory");
  try {
    module.HEAPU8.set(input, pointer);
    const lines = module._Dxf2kmxWebConvert(pointer, input.length, flags);
    // The module reports a refused drawing as -2 and an exhausted heap as -1,
    // and stays usable.
    if (lines === -2) {
      const reason = heapText(module, module._Dxf2kmxWebError(), module._Dxf2kmxWebErrorSize());
      module._Dxf2kmxWebRelease();
      throw new Error(`dxf2kmx: cannot read the drawing: ${reason}`);
    }
    if (lines < 0) throw new Error("dxf2kmx: out of memory");
    const result = {
      lines,
      console: heapText(module, module._Dxf2kmxWebConsole(), module._Dxf2kmxWebConsoleSize()),
      warnings: heapText(module, module._Dxf2kmxWebWarnings(), module._Dxf2kmxWebWarningsSize()),
      document: heapCopy(module, module._Dxf2kmxWebDocument(), module._Dxf2kmxWebDocumentSize()).buffer,
    };
    module._Dxf2kmxWebRelease();
    Object.assign(result, crease(module));
    return result;
  } finally {
    module._free(pointer);
  }
}

// The folding check's tolerance (degrees) and most fault lines, as the
// program's --check has them unless told otherwise (the list shows as many).
const kCheckTolerance = 0.01;
const kCheckLines = 1000;

// The crease graph's files, the check's lines and its failing vertices for
// the pattern of the conversion just made.
function crease(module) {
  const faults = module._Dxf2kmxWebGraph(kCheckTolerance, kCheckLines);
  if (faults < 0) throw new Error("dxf2kmx: out of memory");
  const places = new Float64Array(heapCopy(module, module._Dxf2kmxWebFaults(), faults * 16).buffer);
  const result = {
    fold: heapCopy(module, module._Dxf2kmxWebFold(), module._Dxf2kmxWebFoldSize()).buffer,
    cp: heapCopy(module, module._Dxf2kmxWebCp(), module._Dxf2kmxWebCpSize()).buffer,
    check: heapText(module, module._Dxf2kmxWebCheck(), module._Dxf2kmxWebCheckSize()),
    faults: Array.from(places),
  };
  module._Dxf2kmxWebGraphRelease();
  return result;
}

self.onmessage = async (event) => {
  const { id, bytes, flags } = event.data;
  let module;
  try {
    self.postMessage({ type: "progress", id, note: "Loading the converter…" });
    module = await loadModule();
  } catch (error) {
    self.postMessage({ type: "error", id, message: `The converter could not be loaded: ${describe(error)}` });
    return;
  }
  try {
    self.postMessage({ type: "progress", id, note: `Converting ${bytes.byteLength} bytes…` });
    const result = convert(module, bytes, flags ?? 0);
    self.postMessage({ type: "result", id, ...result }, [result.document, result.fold, result.cp]);
  } catch (error) {
    // An abort (out of memory, say) leaves the module unusable: the page
    // starts a fresh worker for the next file.
    self.postMessage({ type: "error", id, message: `The conversion failed: ${describe(error)}` });
  }
};

loadModule().then(
  (module) => self.postMessage({ type: "ready", version: module.UTF8ToString(module._Dxf2kmxWebVersion()) }),
  (error) => self.postMessage({ type: "error", id: null, message: `The converter could not be loaded: ${describe(error)}` }),
);
