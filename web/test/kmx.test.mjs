// The page's rules without a browser: the document name, the counts read from
// the console text, the lines read from a document, the shortened console.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { consoleExcerpt, consoleSummary, kmxLines, kmxNameFor } from "../kmx.js";
import { kRepoDir } from "./program.mjs";

test("the document is named as the program names it, and other names are refused", () => {
  const cases = [
    ["square_base.dxf", "square_base.kmx"],
    ["my drawing.dxf", "my drawing.kmx"],
    [".dxf", ".kmx"],
    ["part.DXF", null],
    ["part.Dxf", null],
    ["a.dxf.dxf", null],
    ["old.dxf folder part.dxf", null],
    ["part.dxf.txt", null],
    ["part.dxfx", null],
    ["notes.txt", null],
    ["dxf", null],
    ["", null],
  ];
  for (const [name, expected] of cases) assert.equal(kmxNameFor(name), expected, name);
});

test("counts and split markers are read from the console text", () => {
  const text =
    "3, 0.000000,0.000000,10.000000,0.000000\n" +
    "2, 5.000000,5.000000,5.000000,-5.000000\n" +
    "numedge:2\nnumlist:2\nTaX TbTaX numlist:9\n";
  assert.deepEqual(consoleSummary(text), {
    numedge: 2, numlistImport: 2, crossings: 2, endsOnFirst: 2, endsOnSecond: 1, numlistFinal: 9,
  });
  // Nothing imported and nothing cut.
  assert.deepEqual(consoleSummary("numedge:0\nnumlist:0\nnumlist:0\n"), {
    numedge: 0, numlistImport: 0, crossings: 0, endsOnFirst: 0, endsOnSecond: 0, numlistFinal: 0,
  });
  // A text without the import's counts yields no counts rather than wrong ones.
  assert.deepEqual(consoleSummary("garbage\n"), {
    numedge: null, numlistImport: null, crossings: 0, endsOnFirst: 0, endsOnSecond: 0, numlistFinal: null,
  });
});

test("the lines of a document come out with their type and both ends", () => {
  const document = readFileSync(path.join(kRepoDir, "tests", "data", "export_one_line.kmx"), "latin1");
  assert.deepEqual(kmxLines(document), [{ type: 1, x0: -200, x1: 200, y0: 0, y1: 0 }]);
  // x1 stands before y0 in an entry; a non-finite coordinate reads as NaN.
  const entry = (type, x0, x1, y0, y1) =>
    ` <object class="plima.PliLineProxy"> \r\n <void property="type"> \r\n <int>${type}</int> \r\n </void> \r\n` +
    [["x0", x0], ["x1", x1], ["y0", y0], ["y1", y1]]
      .map(([name, v]) => ` <void property="${name}"> \r\n <double>${v}</double> \r\n </void> \r\n`).join("") +
    " </object> \r\n";
  const lines = kmxLines(entry(3, "1.500000", "2.000000", "-3.250000", "4.000000") + entry(0, "1.#INF00", "0.000000", "0.000000", "0.000000"));
  assert.equal(lines.length, 2);
  assert.deepEqual(lines[0], { type: 3, x0: 1.5, x1: 2, y0: -3.25, y1: 4 });
  assert.ok(Number.isNaN(lines[1].x0));
});

test("a long console text is cut to its head and tail, and a long line to its ends", () => {
  const short = "numedge:1\nnumlist:1\nnumlist:1\n";
  assert.deepEqual(consoleExcerpt(short), { text: short.slice(0, -1), lines: 3, shortened: false });
  assert.deepEqual(consoleExcerpt(""), { text: "", lines: 0, shortened: false });

  const many = Array.from({ length: 10 }, (_, i) => `line ${i}`).join("\n") + "\n";
  const cut = consoleExcerpt(many, { headLines: 3, tailLines: 2, lineLength: 100 });
  assert.equal(cut.text, "line 0\nline 1\nline 2\n… 5 lines not shown …\nline 8\nline 9");
  assert.equal(cut.lines, 10);
  assert.ok(cut.shortened);

  const markers = "X ".repeat(50) + "numlist:101";
  const long = consoleExcerpt(`numedge:1\n${markers}\n`, { lineLength: 20 });
  // 10 characters from each end of the marker line.
  assert.equal(long.text, `numedge:1\nX X X X X  … ${markers.length - 20} characters not shown … umlist:101`);
  assert.ok(long.shortened);
});
