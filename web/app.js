// The page: takes a DXF file, has the worker convert it, and shows the
// console text, the counts, the crease pattern and the document to download.
import { drawCreasePattern, markFaults } from "./drawing.js";
import { consoleExcerpt, consoleSummary, kmxLines, kmxNameFor } from "./kmx.js";

const $ = (id) => document.getElementById(id);

let worker = null;
let workerReady = false;
let nextRequest = 1;
let pending = null;  // {id, name, kmxName, started, timer} while a conversion runs
let downloadUrl = null;
let foldUrl = null;
let cpUrl = null;
let lastFile = null;  // the file shown, converted again when an option changes

// The worker's flags for the checked options, bit for bit the module's.
const kFlagPolylines = 1;
const kFlagLayerColours = 2;
const kFlagCad = 4;

function chosenFlags() {
  return ($("option-polylines").checked ? kFlagPolylines : 0) |
    ($("option-layer-colours").checked ? kFlagLayerColours : 0) |
    ($("option-cad").checked ? kFlagCad : 0);
}

// Read as a CAD program shows it, the drawing's polylines and layer colours
// are taken anyway: the older two options play no part then.
function showOptionsInEffect() {
  const cad = $("option-cad").checked;
  for (const id of ["option-polylines", "option-layer-colours"]) $(id).disabled = cad;
}

function showMessage(text) {
  $("message").textContent = text;
  $("message").hidden = false;
}

function clearMessage() {
  $("message").hidden = true;
  $("message").textContent = "";
}

function setConverterState(text) {
  $("converter-state").textContent = text;
}

function showProgress(note) {
  $("progress").hidden = false;
  $("progress-note").textContent = note;
}

function endPending() {
  if (pending !== null) clearInterval(pending.timer);
  pending = null;
  $("progress").hidden = true;
}

// A new worker. One that failed or was stopped is never reused, since an
// aborted module cannot convert again.
function startWorker() {
  dropWorker();
  worker = new Worker("worker.js");
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    onWorkerFailure(`The converter stopped with an error: ${event.message || "its script could not run"}.`);
  };
  worker.onmessageerror = () => onWorkerFailure("The converter sent a message the page could not read.");
}

function dropWorker() {
  if (worker !== null) worker.terminate();
  worker = null;
  workerReady = false;
}

// The next file starts a fresh worker (not this one: a converter that cannot
// load would otherwise be restarted without end).
function onWorkerFailure(text) {
  const name = pending?.name;
  endPending();
  dropWorker();
  setConverterState("The converter is not available.");
  showMessage(name ? `${text}\n${name} was not converted.` : text);
}

function onWorkerMessage(message) {
  if (message.type === "ready") {
    workerReady = true;
    setConverterState(`Converter ${message.version} ready (WebAssembly, runs offline).`);
    return;
  }
  if (message.type === "error" && message.id === null) {
    setConverterState("The converter is not available.");
    if (pending === null) showMessage(message.message);
    return;
  }
  if (pending === null || message.id !== pending.id) return;  // a stopped request
  if (message.type === "progress") {
    pending.note = message.note;
    showProgress(message.note);
  } else if (message.type === "error") {
    const name = pending.name;
    endPending();
    dropWorker();
    showMessage(`${message.message}\n${name} was not converted.`);
  } else if (message.type === "result") {
    const { name, kmxName } = pending;
    endPending();
    showResult(name, kmxName, message);
  }
}

function setCount(id, value) {
  $(id).textContent = value === null ? "—" : String(value);
}

function showCounts(summary, documentLines) {
  setCount("count-numedge", summary.numedge);
  setCount("count-numlist-import", summary.numlistImport);
  setCount("count-crossings", summary.crossings);
  setCount("count-ends-first", summary.endsOnFirst);
  setCount("count-ends-second", summary.endsOnSecond);
  setCount("count-numlist-final", summary.numlistFinal);
  setCount("count-document", documentLines);
}

function showWarnings(warnings) {
  const lines = warnings.split("\n").filter((line) => line.length > 0);
  $("warning-list").replaceChildren(...lines.map((line) => {
    const item = document.createElement("li");
    item.textContent = line;
    return item;
  }));
  $("warnings").hidden = lines.length === 0;
}

function showConsole(text) {
  const excerpt = consoleExcerpt(text);
  $("console").textContent = excerpt.text;
  const size = `${excerpt.lines} lines, ${text.length} characters`;
  $("console-note").textContent = excerpt.shortened ? `(${size}; shortened)` : `(${size})`;
}

function showDownload(kmxName, documentBytes) {
  if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
  downloadUrl = URL.createObjectURL(new Blob([documentBytes], { type: "application/octet-stream" }));
  const link = $("download");
  link.href = downloadUrl;
  link.download = kmxName;
  link.textContent = `Download ${kmxName}`;
}

// One of the crease graph's files, offered beside the document; returns the
// link's new object URL (the old one is released).
function offerFile(id, oldUrl, name, bytes, type) {
  if (oldUrl !== null) URL.revokeObjectURL(oldUrl);
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = $(id);
  link.href = url;
  link.download = name;
  link.textContent = `Download ${name}`;
  return url;
}

function showGraphFiles(kmxName, result) {
  const base = kmxName.slice(0, -".kmx".length);
  foldUrl = offerFile("download-fold", foldUrl, `${base}.fold`, result.fold, "application/json");
  cpUrl = offerFile("download-cp", cpUrl, `${base}.cp`, result.cp, "text/plain");
}

// The folding check: its summary, one item per fault line, and a ring on
// the drawing around each failing vertex.
function showCheck(check, faults) {
  const lines = check.split("\n").filter((line) => line.startsWith("dxf2kmx: check: "));
  const summary = lines.length > 0 ? lines[lines.length - 1] : "";
  $("check-summary").textContent = summary.replace("dxf2kmx: check: ", "");
  $("check-list").replaceChildren(...lines.slice(0, -1).map((line) => {
    const item = document.createElement("li");
    item.textContent = line.replace("dxf2kmx: check: ", "");
    return item;
  }));
  markFaults($("drawing"), faults);
}

function showDrawing(documentText) {
  const lines = kmxLines(documentText);
  const drawn = drawCreasePattern($("drawing"), lines);
  const notes = [`${drawn.drawn} lines drawn; dots mark the ends of every piece.`];
  if (drawn.merged) notes[0] = `${drawn.drawn} lines drawn as one path per type (too many for dots at the ends).`;
  if (drawn.notFinite > 0) notes.push(`${drawn.notFinite} lines with coordinates that are not numbers are not drawn.`);
  $("drawing-note").textContent = notes.join(" ");
}

function showResult(name, kmxName, result) {
  const summary = consoleSummary(result.console);
  $("result-title").textContent = name;
  showCounts(summary, result.lines);
  // The crease graph's own warnings (lines merged, lines left out) join the drawing's.
  const graphWarnings = result.check.split("\n").filter((line) => line.startsWith("dxf2kmx: warning: "));
  showWarnings(result.warnings + graphWarnings.map((line) => `${line}\n`).join(""));
  showConsole(result.console);
  showDrawing(new TextDecoder("latin1").decode(result.document));
  showDownload(kmxName, result.document);
  showGraphFiles(kmxName, result);
  showCheck(result.check, result.faults);
  $("result").hidden = false;
  if (summary.numedge === 0 && $("option-cad").checked) {
    showMessage(`No lines found in ${name}: it shows no straight line in model space, ` +
      "so the crease pattern is empty. Is it a DXF drawing?");
  } else if (summary.numedge === 0) {
    showMessage(`No lines found in ${name}: it holds no LINE entities after an ENTITIES section, ` +
      "so the crease pattern is empty. Is it a DXF drawing saved as text?");
  }
}

function refuseName(name) {
  $("result").hidden = true;
  showMessage(`${name} is not supported: the converter takes a DXF file whose name ends in ".dxf" ` +
    '(lower case) and holds ".dxf" nowhere else, and names the document after it. ' +
    "Rename the file and choose it again.");
}

async function convertFile(file) {
  clearMessage();
  const kmxName = kmxNameFor(file.name);
  if (kmxName === null) {
    lastFile = null;
    refuseName(file.name);
    return;
  }
  if (pending !== null) stopConversion(false);
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    showMessage(`${file.name} could not be read: ${error.message}`);
    return;
  }
  if (worker === null) startWorker();
  const id = nextRequest++;
  const started = performance.now();
  pending = { id, name: file.name, kmxName, note: "Starting…", started, timer: 0 };
  pending.timer = setInterval(() => {
    const seconds = ((performance.now() - started) / 1000).toFixed(0);
    showProgress(`${pending.note} (${seconds} s)`);
  }, 500);
  showProgress(workerReady ? "Converting…" : "Loading the converter…");
  lastFile = file;
  worker.postMessage({ id, bytes, flags: chosenFlags() }, [bytes]);
}

// Stops the running conversion: the worker is ended and a fresh one started.
function stopConversion(tell) {
  const name = pending?.name;
  endPending();
  startWorker();
  if (tell && name) showMessage(`Stopped: ${name} was not converted.`);
}

function onFilesChosen(files) {
  if (files.length === 0) return;
  if (files.length > 1) {
    showMessage("Please choose one DXF file at a time.");
    return;
  }
  convertFile(files[0]);
}

function wireDropZone() {
  const zone = $("drop-zone");
  for (const type of ["dragenter", "dragover"]) {
    document.addEventListener(type, (event) => {
      event.preventDefault();
      zone.classList.add("dragging");
    });
  }
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) zone.classList.remove("dragging");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    zone.classList.remove("dragging");
    onFilesChosen(event.dataTransfer.files);
  });
}

$("file-input").addEventListener("change", (event) => {
  onFilesChosen(event.target.files);
  // The same file chosen again converts again.
  event.target.value = "";
});
$("stop-button").addEventListener("click", () => stopConversion(true));
for (const id of ["option-cad", "option-polylines", "option-layer-colours"]) {
  $(id).addEventListener("change", () => {
    showOptionsInEffect();
    if (lastFile !== null) convertFile(lastFile);
  });
}
showOptionsInEffect();
wireDropZone();
startWorker();
