// The page in headless Chromium, served from 127.0.0.1 as a user would open
// it: each example drawing chosen in the file input must show the program's
// counts and console text, draw as many lines as the document holds, and
// offer for download exactly the bytes the program writes, under its name.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";

import { consoleExcerpt } from "../kmx.js";
import { launchBrowser } from "./browser.mjs";
import { firstDifference, kRepoDir, kWebDir, pictureLineCount, programConvert, programConvertFile } from "./program.mjs";
import { serveStatic } from "./server.mjs";

const kExamples = path.join(kRepoDir, "examples");
const kWait = { timeout: 30000 };

let server = null;
let browser = null;

before(async () => {
  assert.ok(existsSync(path.join(kWebDir, "dist", "dxf2kmx.wasm")), "web/dist is missing: build it with bash web/build.sh");
  server = await serveStatic(kWebDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A fresh page, by default with the converter loaded; errors thrown in the
// page fail the test. prepare runs before the page loads.
async function openPage(t, { ready = true, prepare = async () => {} } = {}) {
  const page = await browser.context.newPage();
  await prepare(page);
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  t.after(async () => {
    await page.close();
    assert.deepEqual(pageErrors, [], "no script errors on the page");
  });
  await page.goto(server.url);
  if (ready) {
    await page.waitForFunction(() => document.getElementById("converter-state").textContent.includes("ready"), null, kWait);
  }
  return page;
}

// What the program's stage output says, read independently of the page's code.
function expectedCounts(stages, document) {
  const markers = stages.slice(stages.search(/^numlist:/m)).replace(/^numlist:\d+\n/, "");
  return {
    numedge: /^numedge:(\d+)$/m.exec(stages)[1],
    numlistImport: /^numedge:\d+\nnumlist:(\d+)$/m.exec(stages)[1],
    crossings: String((markers.match(/X /g) ?? []).length),
    endsFirst: String((markers.match(/Ta/g) ?? []).length),
    endsSecond: String((markers.match(/Tb/g) ?? []).length),
    numlistFinal: /numlist:(\d+)\n$/.exec(stages)[1],
    lines: String(document.toString("latin1").split('<object class="plima.PliLineProxy">').length - 1),
  };
}

async function shownCounts(page) {
  const text = (id) => page.textContent(`#${id}`);
  return {
    numedge: await text("count-numedge"),
    numlistImport: await text("count-numlist-import"),
    crossings: await text("count-crossings"),
    endsFirst: await text("count-ends-first"),
    endsSecond: await text("count-ends-second"),
    numlistFinal: await text("count-numlist-final"),
    lines: await text("count-document"),
  };
}

async function download(page, link = "#download") {
  const [file] = await Promise.all([page.waitForEvent("download", kWait), page.click(link)]);
  return { name: file.suggestedFilename(), bytes: await readFile(await file.path()) };
}

function typeCounts(document) {
  const counts = [0, 0, 0, 0];
  for (const m of document.toString("latin1").matchAll(/<void property="type">\s*<int>(\d)<\/int>/g)) counts[Number(m[1])] += 1;
  return counts;
}

const kExampleNames = readdirSync(kExamples).filter((name) => name.endsWith(".dxf")).sort();

test("the examples are all there", () => {
  assert.deepEqual(kExampleNames, ["bird_base.dxf", "box_pleat.dxf", "square_base.dxf", "waterbomb.dxf"]);
});

for (const name of kExampleNames) {
  test(`${name} converts in the page exactly as the program converts it`, async (t) => {
    const file = path.join(kExamples, name);
    // The page reads as a CAD program shows a drawing unless told otherwise.
    const program = await programConvertFile(file, ["--cad"]);
    const page = await openPage(t);
    await page.setInputFiles("#file-input", file);
    await page.waitForSelector("#result:not([hidden])", kWait);

    const expected = expectedCounts(program.stages, program.document);
    assert.deepEqual(await shownCounts(page), expected);
    assert.equal(await page.isHidden("#message"), true, "no error message");
    assert.equal(await page.isHidden("#warnings"), true, "no warnings");

    // Every document line is drawn, in its type's colour, on the 400-unit sheet,
    // and the program's picture draws as many.
    assert.equal(await page.locator("#drawing line.crease").count(), Number(expected.lines));
    assert.equal(pictureLineCount(program.picture), Number(expected.lines));
    const drawnTypes = [];
    for (let type = 0; type <= 3; type += 1) drawnTypes.push(await page.locator(`#drawing line.crease.t${type}`).count());
    assert.deepEqual(drawnTypes, typeCounts(program.document));
    const sheet = await page.locator("#drawing rect.sheet").evaluate((r) => [r.getAttribute("x"), r.getAttribute("width")]);
    assert.deepEqual(sheet, ["-200", "400"]);

    // The console text: whole when it is short, else its head and tail.
    const shown = await page.textContent("#console");
    assert.equal(shown, consoleExcerpt(program.stages).text);
    if (!consoleExcerpt(program.stages).shortened) assert.equal(shown + "\n", program.stages);
    assert.ok(shown.endsWith(`numlist:${expected.numlistFinal}`));

    const document = await download(page);
    assert.equal(document.name, name.replace(/\.dxf$/, ".kmx"));
    const at = firstDifference(document.bytes, program.document);
    assert.equal(at, -1, `the downloaded document differs from the program's at byte ${at}`);
  });
}

test("a file dropped on the page converts like a chosen one", async (t) => {
  const page = await openPage(t);
  const text = await readFile(path.join(kExamples, "square_base.dxf"), "latin1");
  await page.evaluate((content) => {
    const data = new DataTransfer();
    data.items.add(new File([content], "square_base.dxf"));
    document.getElementById("drop-zone").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, text);
  await page.waitForSelector("#result:not([hidden])", kWait);
  assert.equal(await page.textContent("#result-title"), "square_base.dxf");
  assert.equal(await page.textContent("#count-numlist-final"), "16");
  assert.equal(await page.locator("#drawing line.crease").count(), 16);
});

test("each crease type is drawn in its colour: 3 red, 2 blue, 1 green, 0 grey", async (t) => {
  const page = await openPage(t);
  const lines = [[1, 0], [5, 1], [3, 2], [7, 3]]
    .map(([colour, y]) => `  0\nLINE\n 62\n${colour}\n 10\n0\n 20\n${y}\n 11\n10\n 21\n${y}\n`).join("");
  await page.setInputFiles("#file-input", {
    name: "types.dxf", mimeType: "application/dxf", buffer: Buffer.from(`  0\nSECTION\n  2\nENTITIES\n${lines}  0\nENDSEC\n  0\nEOF\n`),
  });
  await page.waitForSelector("#result:not([hidden])", kWait);
  const colours = await page.evaluate(() => [0, 1, 2, 3].map((type) =>
    getComputedStyle(document.querySelector(`#drawing line.crease.t${type}`)).stroke));
  assert.deepEqual(colours, ["rgb(138, 138, 138)", "rgb(34, 150, 58)", "rgb(31, 91, 214)", "rgb(214, 39, 40)"]);
});

test("a file that is not a DXF drawing gets a clear message, never a blank page", async (t) => {
  const page = await openPage(t);
  const refused = async (name) => {
    await page.setInputFiles("#file-input", { name, mimeType: "text/plain", buffer: Buffer.from("some notes\n") });
    await page.waitForSelector("#message:not([hidden])", kWait);
    return page.textContent("#message");
  };
  // Names the program refuses with "not supported file": nothing is converted.
  for (const name of ["notes.txt", "PART.DXF", "a.dxf.dxf"]) {
    assert.match(await refused(name), new RegExp(`^${name.replace(/\./g, "\\.")} is not supported: .*ends in "\\.dxf"`));
    assert.equal(await page.isHidden("#result"), true, `${name}: no result shown`);
  }

  // A picture named .dxf: converted like the program does, into an empty
  // pattern, and said so.
  const picture = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(200, 7)]);
  await page.setInputFiles("#file-input", { name: "photo.dxf", mimeType: "image/png", buffer: picture });
  await page.waitForSelector("#result:not([hidden])", kWait);
  assert.match(await page.textContent("#message"), /^No lines found in photo\.dxf/);
  assert.equal(await page.textContent("#count-numedge"), "0");
  assert.equal(await page.locator("#drawing line.crease").count(), 0);
  const program = await programConvert("photo.dxf", picture, ["--cad"]);
  const document = await download(page);
  assert.equal(firstDifference(document.bytes, program.document), -1);
  // What the program warns about on standard error, the page lists.
  const warnings = program.stderr.split("\n").filter((line) => line.startsWith("dxf2kmx: warning: "));
  assert.deepEqual(await page.locator("#warning-list li").allTextContents(), warnings);
  assert.equal(await page.isHidden("#warnings"), warnings.length === 0);
});

test("a converter that cannot load is reported, and the next file converts once it can", async (t) => {
  const wasm = "**/dist/dxf2kmx.wasm";
  const page = await openPage(t, { ready: false, prepare: (p) => p.route(wasm, (route) => route.abort()) });
  await page.waitForSelector("#message:not([hidden])", kWait);
  assert.match(await page.textContent("#message"), /^The converter could not be loaded: /);
  assert.equal(await page.textContent("#converter-state"), "The converter is not available.");

  await page.setInputFiles("#file-input", path.join(kExamples, "square_base.dxf"));
  await page.waitForFunction(() => document.getElementById("message").textContent.includes("was not converted"), null, kWait);
  assert.match(await page.textContent("#message"), /^The converter could not be loaded: .*\nsquare_base\.dxf was not converted\.$/s);
  assert.equal(await page.isHidden("#result"), true);

  await page.unroute(wasm);
  await page.setInputFiles("#file-input", path.join(kExamples, "square_base.dxf"));
  await page.waitForSelector("#result:not([hidden])", kWait);
  assert.equal(await page.isHidden("#message"), true);
  assert.equal(await page.textContent("#count-numlist-final"), "16");
});

test("a long conversion shows its progress and can be stopped", async (t) => {
  const page = await openPage(t);
  // Long lines across the sheet in every direction: millions of crossings.
  const lines = [];
  for (let i = 0; i < 3000; i += 1) {
    const a = (i * 2.399963) % (2 * Math.PI);
    const c = Math.cos(a) * 100;
    const s = Math.sin(a) * 100;
    lines.push(`  0\nLINE\n 62\n${i % 200}\n 10\n${-c + i % 7}\n 20\n${-s}\n 11\n${c}\n 21\n${s + i % 5}\n`);
  }
  await page.setInputFiles("#file-input", {
    name: "dense.dxf", mimeType: "application/dxf", buffer: Buffer.from(`  0\nSECTION\n  2\nENTITIES\n${lines.join("")}  0\nENDSEC\n`),
  });
  await page.waitForFunction(() => document.getElementById("progress-note").textContent.startsWith("Converting"), null, kWait);
  assert.equal(await page.isVisible("#stop-button"), true);
  await page.click("#stop-button");
  assert.equal(await page.textContent("#message"), "Stopped: dense.dxf was not converted.");
  assert.equal(await page.isHidden("#progress"), true);

  await page.setInputFiles("#file-input", path.join(kExamples, "square_base.dxf"));
  await page.waitForSelector("#result:not([hidden])", kWait);
  assert.equal(await page.textContent("#result-title"), "square_base.dxf");
});

test("the page lists where the reading went wrong, as the program warns", async (t) => {
  const page = await openPage(t);
  // The default reading's own warnings: without --cad.
  await page.uncheck("#option-cad");
  const entities = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 62\n1\n 10\n0.0\n 20\n0.0\n 11\n10.0\n 21\n0.0\n";
  const drawings = {
    // A text whose string is LINE starts a crease where it stands.
    "text.dxf": `${entities}  0\nTEXT\n  8\n0\n  1\nLINE\n  0\nENDSEC\n  0\nEOF\n`,
    // A header text holding ENTITIES: the block's line becomes a crease.
    "early.dxf": "  0\nSECTION\n  2\nHEADER\n  9\n$PROJECTNAME\n  1\nOLD ENTITIES\n  0\nENDSEC\n" +
      "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  0\nLINE\n 10\n1.0\n 20\n1.0\n 11\n2.0\n 21\n2.0\n  0\nENDBLK\n  0\nENDSEC\n" +
      `${entities}  0\nENDSEC\n  0\nEOF\n`,
    // Old Macintosh line ends: no LINE entity is found.
    "mac.dxf": `${entities}  0\nENDSEC\n  0\nEOF\n`.replace(/\n/g, "\r"),
  };
  const expected = {
    "text.dxf": /crease came from the word LINE outside a LINE entity/,
    "early.dxf": /the ENTITIES section was taken to start at line 8, inside the HEADER section/,
    "mac.dxf": /lines end in CR only/,
  };
  for (const [name, text] of Object.entries(drawings)) {
    const buffer = Buffer.from(text, "latin1");
    await page.setInputFiles("#file-input", { name, mimeType: "application/dxf", buffer });
    await page.waitForFunction((title) => document.getElementById("result-title").textContent === title, name, kWait);
    const program = await programConvert(name, buffer);
    const warnings = program.stderr.split("\n").filter((line) => line.startsWith("dxf2kmx: warning: "));
    assert.match(warnings.join("\n"), expected[name], name);
    assert.deepEqual(await page.locator("#warning-list li").allTextContents(), warnings, name);
    assert.equal(await page.isHidden("#warnings"), false, name);
  }
});

test("reading as a CAD program shows a drawing is ticked at first, and the older two options only count without it", async (t) => {
  const page = await openPage(t);
  assert.equal(await page.isChecked("#option-cad"), true);
  assert.equal((await page.textContent("label:has(#option-cad)")).trim(), "read as a CAD program shows it (--cad)");
  for (const id of ["option-polylines", "option-layer-colours"]) assert.equal(await page.isDisabled(`#${id}`), true, id);
  // A drawing held in a block reference: the page converts it as the program
  // does with --cad, and again as without when the box is unticked.
  const drawing = Buffer.from([
    "  0", "SECTION", "  2", "BLOCKS", "  0", "BLOCK", "  2", "B", " 10", "0", " 20", "0",
    "  0", "LINE", " 62", "1", " 10", "0", " 20", "0", " 11", "10", " 21", "10", "  0", "ENDBLK", "  0", "ENDSEC",
    "  0", "SECTION", "  2", "ENTITIES", "  0", "INSERT", "  2", "B", " 10", "5", " 20", "5",
    "  0", "LINE", " 62", "5", " 10", "0", " 20", "10", " 11", "10", " 21", "0", "  0", "ENDSEC", "  0", "EOF", "",
  ].join("\n"));
  await page.setInputFiles("#file-input", { name: "block.dxf", mimeType: "application/dxf", buffer: drawing });
  for (const options of [["--cad"], []]) {
    if (options.length === 0) await page.uncheck("#option-cad");
    const program = await programConvert("block.dxf", drawing, options);
    await page.waitForFunction((text) => document.getElementById("console").textContent + "\n" === text,
      program.stages, kWait);
    const document = await download(page);
    assert.equal(firstDifference(document.bytes, program.document), -1, `the document with ${options.join(" ")}`);
  }
  // Blocks that refer to themselves: the program's reason, and no result.
  await page.check("#option-cad");
  const looped = Buffer.from(drawing.toString("latin1").replace("  0\nLINE\n 62\n1", "  0\nINSERT\n  2\nB\n  0\nLINE\n 62\n1"), "latin1");
  await page.setInputFiles("#file-input", { name: "looped.dxf", mimeType: "application/dxf", buffer: looped });
  await page.waitForSelector("#message:not([hidden])", kWait);
  assert.match(await page.textContent("#message"), /block "B" -> "B" refers to itself/);
});

test("the two options are checkboxes, off at first; ticking one converts the drawing again as the program does with the option", async (t) => {
  const page = await openPage(t);
  await page.uncheck("#option-cad");
  for (const [id, option] of [["option-polylines", "--polylines"], ["option-layer-colours", "--layer-colours"]]) {
    assert.equal(await page.isChecked(`#${id}`), false, `${id} starts unticked`);
    assert.ok((await page.textContent(`label:has(#${id})`)).includes(option), `${id} names ${option}`);
  }
  const drawing = Buffer.from([
    "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", "  0", "LAYER", "  2", "RED", " 62", "1",
    "  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES",
    "  0", "LINE", "  8", "RED", " 10", "0", " 20", "0", " 11", "10", " 21", "10",
    "  0", "LWPOLYLINE", "  8", "0", " 62", "5", " 90", "2", " 70", "0", " 10", "0", " 20", "10", " 10", "10", " 20", "0",
    "  0", "ENDSEC", "  0", "EOF", "",
  ].join("\n"));
  await page.setInputFiles("#file-input", { name: "layers.dxf", mimeType: "application/dxf", buffer: drawing });
  await page.waitForSelector("#result:not([hidden])", kWait);
  const options = [];
  for (const [id, option] of [["option-polylines", "--polylines"], ["option-layer-colours", "--layer-colours"]]) {
    options.push(option);
    const program = await programConvert("layers.dxf", drawing, options);
    await page.check(`#${id}`);
    // The page converts again by itself; wait until it shows the program's console text.
    await page.waitForFunction((text) => document.getElementById("console").textContent + "\n" === text,
      program.stages, kWait);
    const document = await download(page);
    assert.equal(firstDifference(document.bytes, program.document), -1, `the document with ${options.join(" ")}`);
    assert.equal(await page.locator("#drawing line.crease").count(), pictureLineCount(program.picture));
  }
});

test("the page shows the folding check's faults, rings them, and offers the FOLD and .cp files as the program writes them", async (t) => {
  const { execFile } = await import("node:child_process");
  const { mkdtemp, rm } = await import("node:fs/promises");
  const os = await import("node:os");
  const { kProgram } = await import("./program.mjs");
  const file = path.join(kExamples, "box_pleat.dxf");
  const folder = await mkdtemp(path.join(os.tmpdir(), "dxf2kmx-page-crease-"));
  t.after(() => rm(folder, { recursive: true, force: true }));
  const args = ["-q", "-f", "-o", path.join(folder, "p.kmx"), "--fold", path.join(folder, "p.fold"),
    "--cp", path.join(folder, "p.cp"), "--check", "--check-limit", "1000", file];
  const stderr = await new Promise((resolve) => execFile(kProgram, args, (error, _out, err) => resolve(err)));
  const faultLines = stderr.split("\n").filter((line) => / fails at /.test(line));
  const places = new Set(faultLines.map((line) => / at (\([^)]*\))/.exec(line)[1]));

  const page = await openPage(t);
  await page.setInputFiles("#file-input", file);
  await page.waitForSelector("#result:not([hidden])", kWait);
  assert.equal(await page.locator("#check-list li").count(), faultLines.length);
  assert.equal(await page.locator("#drawing circle.fault").count(), places.size);
  assert.match(await page.textContent("#check-summary"), /interior vertices break a rule/);
  const fold = await download(page, "#download-fold");
  assert.equal(fold.name, "box_pleat.fold");
  assert.equal(firstDifference(fold.bytes, await readFile(path.join(folder, "p.fold"))), -1);
  const cp = await download(page, "#download-cp");
  assert.equal(cp.name, "box_pleat.cp");
  assert.equal(firstDifference(cp.bytes, await readFile(path.join(folder, "p.cp"))), -1);
});
