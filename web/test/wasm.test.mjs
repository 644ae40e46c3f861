// The WebAssembly build against the program, in Node: for drawings made to
// stress reading numbers, printing them ("%f" of values up to 1e308 and down
// to subnormals, which goes through 128-bit integers in 32-bit wasm), fitting
// and splitting, the console text and the document must match the program's
// byte for byte.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { before, test } from "node:test";

import { firstDifference, kWebDir, programConvert } from "./program.mjs";

const kModuleScript = path.join(kWebDir, "dist", "dxf2kmx.js");
const kModuleWasm = path.join(kWebDir, "dist", "dxf2kmx.wasm");

let wasm = null;

before(async () => {
  assert.ok(existsSync(kModuleWasm), `${kModuleWasm} is missing: build it with bash web/build.sh`);
  const createModule = createRequire(import.meta.url)(kModuleScript);
  wasm = await createModule({ wasmBinary: readFileSync(kModuleWasm) });
});

// The conversion through the same calls the page's worker makes; flags as
// the page's checkboxes give them (1 polylines, 2 layer colours).
function wasmConvert(bytes, flags = 0) {
  const pointer = wasm._malloc(bytes.length + 1);
  wasm.HEAPU8.set(bytes, pointer);
  const lines = wasm._Dxf2kmxWebConvert(pointer, bytes.length, flags);
  wasm._free(pointer);
  const take = (at, size) => Buffer.from(wasm.HEAPU8.slice(at, at + size));
  const result = {
    lines,
    console: take(wasm._Dxf2kmxWebConsole(), wasm._Dxf2kmxWebConsoleSize()).toString("latin1"),
    document: take(wasm._Dxf2kmxWebDocument(), wasm._Dxf2kmxWebDocumentSize()),
  };
  wasm._Dxf2kmxWebRelease();
  return result;
}

// Small deterministic generator (mulberry32), so a failure can be rerun.
function randomSource(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A DXF text with one LINE per entry of lines: {colour, x0, y0, x1, y1}, the
// coordinates as the exact texts to write.
function dxfText(lines, eol = "\n") {
  const rows = ["  0", "SECTION", "  2", "HEADER", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"];
  for (const l of lines) {
    rows.push("  0", "LINE", "  8", "0", " 62", String(l.colour),
      " 10", l.x0, " 20", l.y0, " 30", "0.0", " 11", l.x1, " 21", l.y1, " 31", "0.0");
  }
  rows.push("  0", "ENDSEC", "  0", "EOF");
  return rows.join(eol) + eol;
}

// The program's options for the module's flags.
function optionsFor(flags) {
  return [...(flags & 1 ? ["--polylines"] : []), ...(flags & 2 ? ["--layer-colours"] : []),
    ...(flags & 4 ? ["--cad"] : [])];
}

async function assertSameAsProgram(name, bytes, flags = 0) {
  const expected = await programConvert(name, bytes, optionsFor(flags));
  const actual = wasmConvert(bytes, flags);
  assert.equal(actual.console, expected.stages, `${name}: console text`);
  const at = firstDifference(actual.document, expected.document);
  assert.equal(at, -1, `${name}: documents differ at byte ${at}: ` +
    `${JSON.stringify(actual.document.subarray(Math.max(0, at - 40), at + 40).toString("latin1"))} vs ` +
    `${JSON.stringify(expected.document.subarray(Math.max(0, at - 40), at + 40).toString("latin1"))}`);
  const entries = expected.document.toString("latin1").split('<object class="plima.PliLineProxy">').length - 1;
  assert.equal(actual.lines, entries, `${name}: line count`);
  return actual;
}

// Texts of one number in the forms a drawing may hold them.
function numberText(v, random) {
  const form = Math.floor(random() * 5);
  if (form === 0) return String(v);
  if (form === 1) return v.toExponential(Math.floor(random() * 25));
  if (form === 2) return v.toExponential(16).replace("e", "D");
  if (form === 3 && Math.abs(v) < 1e21) return v.toFixed(Math.floor(random() * 30));
  return (v >= 0 ? "+" : "") + v.toPrecision(1 + Math.floor(random() * 21));
}

test("values of every magnitude print and fit as in the program", async () => {
  // Each drawing keeps its coordinates within a few powers of ten of 10^k,
  // so the fit stays finite and every console value has 17 significant digits.
  for (const k of [-320, -300, -120, -20, -6, 0, 7, 16, 22, 120, 300, 307]) {
    const random = randomSource(1000 + k);
    const coordinate = () => {
      const v = (random() * 2 - 1) * 10 ** (k + Math.floor(random() * 3));
      return numberText(Number.isFinite(v) ? v : 1.5e307, random);
    };
    const lines = Array.from({ length: 30 }, () => ({
      colour: Math.floor(random() * 257),
      x0: coordinate(), y0: coordinate(), x1: coordinate(), y1: coordinate(),
    }));
    await assertSameAsProgram(`magnitude_${k}.dxf`, Buffer.from(dxfText(lines)));
  }
});

test("crossings, T-junctions and overlaps split as in the program", async () => {
  for (const seed of [1, 2, 3]) {
    const random = randomSource(seed);
    // Ends on a coarse grid meet and overlap often; a third of the ends are
    // anywhere.
    const coordinate = () => (random() < 0.66 ? String(Math.floor(random() * 9) * 12.5) : numberText(random() * 100, random));
    const lines = Array.from({ length: 70 }, () => ({
      colour: [1, 5, 3, 7, 12, 150, 90, 256][Math.floor(random() * 8)],
      x0: coordinate(), y0: coordinate(), x1: coordinate(), y1: coordinate(),
    }));
    const result = await assertSameAsProgram(`segments_${seed}.dxf`, Buffer.from(dxfText(lines, seed === 2 ? "\r\n" : "\n")));
    assert.match(result.console, /X |Ta|Tb/, "the drawing gets split");
  }
});

test("numbers on the edge of rounding, range and syntax read as in the program", async () => {
  const texts = [
    "0.1", "-0.0", "1e-310", "4.9406564584124654e-324", "2.4703282292062327e-324",
    "2.4703282292062328e-324", "1e-400", "1.7976931348623157e308", "1.7976931348623158e308",
    "9007199254740993", "9007199254740993.000000000000000000001", "123456789012345678901234567890",
    "0.000000000000000000000000000001234567890123456789", "1.5D3", "1.5E+3", "+.5", "5.", ".5",
    "-.5e-2", "7e", "3e+", "0x1A", "inf", "nan", " 12", "12 34", "-", "1" + "0".repeat(400) + ".5",
    "0." + "0".repeat(350) + "123", "2.2250738585072011e-308", "2.2250738585072012e-308",
  ];
  // Each text is the far end of a line from a fixed corner, so every value
  // shows on the console as read, and no infinity spoils the others' fit.
  const lines = texts.map((x, i) => ({ colour: i % 200, x0: x, y0: String(i), x1: "-3", y1: "-4" }));
  await assertSameAsProgram("numbers.dxf", Buffer.from(dxfText(lines)));
  // Out of range on its own: the fit over an infinite extent.
  for (const huge of ["1e400", "-1.7976931348623159e308"]) {
    await assertSameAsProgram("overflow.dxf", Buffer.from(dxfText([{ colour: 1, x0: huge, y0: "0", x1: "1", y1: "1" },
      { colour: 5, x0: "0", y0: "1", x1: "1", y1: "0" }])));
  }
});

test("text-mode rules and files without lines convert as in the program", async () => {
  const lines = [
    { colour: 1, x0: "0", y0: "0", x1: "10", y1: "0" },
    { colour: 5, x0: "5", y0: "-5", x1: "5", y1: "5" },
    { colour: 3, x0: "0", y0: "3", x1: "10", y1: "3" },
  ];
  const crlf = dxfText(lines, "\r\n");
  // A byte 0x1A ends the input: the third line is never read.
  const cut = crlf.indexOf("LINE", crlf.lastIndexOf("LINE") - 1);
  const inputs = {
    "crlf.dxf": Buffer.from(crlf),
    "eof_byte.dxf": Buffer.concat([Buffer.from(crlf.slice(0, cut)), Buffer.from([0x1a]), Buffer.from(crlf.slice(cut))]),
    "empty.dxf": Buffer.alloc(0),
    "no_entities.dxf": Buffer.from("  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n"),
    "binary.dxf": Buffer.concat([Buffer.from("AutoCAD Binary DXF\r\n\x1a\x00"), Buffer.from(Array.from({ length: 300 }, (_, i) => (i * 37) & 255))]),
  };
  for (const [name, bytes] of Object.entries(inputs)) await assertSameAsProgram(name, bytes);
  assert.equal(wasmConvert(inputs["eof_byte.dxf"]).lines, 4, "two crossing lines read before the 0x1A byte");
});

test("the import's options reach the module as the program's options reach the import", async () => {
  // Polylines, lines coloured by layer and a layer table, beside an ordinary
  // LINE: each combination of the page's checkboxes converts as the program
  // does with the same options.
  const rows = [
    "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER",
    "  0", "LAYER", "  2", "MOUNTAIN", " 62", "1", "  0", "LAYER", "  2", "VALLEY", " 62", "-5",
    "  0", "ENDTAB", "  0", "ENDSEC",
    "  0", "SECTION", "  2", "ENTITIES",
    "  0", "LINE", "  8", "0", " 62", "3", " 10", "0", " 20", "0", " 11", "10", " 21", "10",
    "  0", "LINE", "  8", "mountain", " 10", "0", " 20", "10", " 11", "10", " 21", "0",
    "  0", "LWPOLYLINE", "  8", "VALLEY", " 90", "3", " 70", "1",
    " 10", "2", " 20", "2", " 10", "8", " 20", "2", " 10", "5", " 20", "8",
    "  0", "POLYLINE", "  8", "0", " 62", "5", " 66", "1", " 70", "0",
    "  0", "VERTEX", "  8", "0", " 10", "0", " 20", "5", "  0", "VERTEX", "  8", "0", " 10", "10", " 20", "5",
    "  0", "SEQEND", "  8", "0",
    "  0", "ENDSEC", "  0", "EOF",
  ];
  const bytes = Buffer.from(rows.join("\n") + "\n");
  for (const flags of [0, 1, 2, 3, 4]) await assertSameAsProgram(`options_${flags}.dxf`, bytes, flags);
});

// The crease graph through the calls the worker makes: the conversion, then
// the graph of its pattern: the FOLD and .cp files and the check's lines, for
// the default tolerance and at most 1000 lines.
function wasmCrease(bytes) {
  const pointer = wasm._malloc(bytes.length + 1);
  wasm.HEAPU8.set(bytes, pointer);
  assert.ok(wasm._Dxf2kmxWebConvert(pointer, bytes.length, 0) >= 0);
  wasm._free(pointer);
  wasm._Dxf2kmxWebRelease();
  const faults = wasm._Dxf2kmxWebGraph(0.01, 1000);
  const take = (at, size) => Buffer.from(wasm.HEAPU8.slice(at, at + size));
  const result = {
    faults,
    fold: take(wasm._Dxf2kmxWebFold(), wasm._Dxf2kmxWebFoldSize()),
    cp: take(wasm._Dxf2kmxWebCp(), wasm._Dxf2kmxWebCpSize()),
    check: take(wasm._Dxf2kmxWebCheck(), wasm._Dxf2kmxWebCheckSize()).toString("latin1"),
  };
  wasm._Dxf2kmxWebGraphRelease();
  return result;
}

test("the crease graph's files and the check come out as the program's --fold, --cp and --check", async () => {
  const { execFile } = await import("node:child_process");
  const { mkdtemp, readFile, rm } = await import("node:fs/promises");
  const os = await import("node:os");
  const { kProgram } = await import("./program.mjs");
  const examples = path.join(kWebDir, "..", "examples");
  const folder = await mkdtemp(path.join(os.tmpdir(), "dxf2kmx-crease-"));
  try {
    for (const name of ["square_base.dxf", "bird_base.dxf", "box_pleat.dxf", "waterbomb.dxf"]) {
      const drawing = path.join(examples, name);
      const args = ["-q", "-f", "-o", path.join(folder, "p.kmx"), "--fold", path.join(folder, "p.fold"),
        "--cp", path.join(folder, "p.cp"), "--check", "--check-limit", "1000", drawing];
      const stderr = await new Promise((resolve) => {
        execFile(kProgram, args, (error, _stdout, err) => resolve(err));
      });
      const module = wasmCrease(readFileSync(drawing));
      assert.equal(firstDifference(module.fold, await readFile(path.join(folder, "p.fold"))), -1, `${name}: FOLD`);
      assert.equal(firstDifference(module.cp, await readFile(path.join(folder, "p.cp"))), -1, `${name}: .cp`);
      assert.equal(module.check, stderr, `${name}: the check's lines`);
      assert.ok(module.faults > 0, `${name}: the examples are drawings, not flat-foldable patterns`);
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});
