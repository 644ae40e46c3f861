// The console program, run on a copy of a drawing in a fresh folder, as the
// reference the page must match byte for byte.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const kWebDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const kRepoDir = path.resolve(kWebDir, "..");
export const kProgram = process.env.DXF2KMX_PROGRAM ?? path.join(kRepoDir, "build", "app", "dxf2kmx");

function run(file, args) {
  return new Promise((resolve, reject) => {
    const child = execFile(file, args, { encoding: "latin1", maxBuffer: 1 << 30 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${file} ${args.join(" ")} failed: ${error.message}\n${stderr}`));
      else resolve({ stdout, stderr });
    });
    child.stdin.end();  // no answers: the document does not exist yet
  });
}

// The part of the program's standard output that the stages print: between
// the input dialogue's "file-->NAME<--" line and the first output dialogue's
// banner (a picture has a second one).
export function stagesText(stdout) {
  const start = stdout.indexOf("<--\n");
  const end = stdout.indexOf("\tsave file\n", start);
  if (start < 0 || end < start) throw new Error(`unexpected program output:\n${stdout.slice(0, 400)}`);
  return stdout.slice(start + 4, end);
}

// Converts bytes under the name fileName with the program, given options
// (such as ["--polylines"]) before the name; resolves to {stages, document
// (Buffer), picture (the --svg picture, as text), stderr}.
export async function programConvert(fileName, bytes, options = []) {
  const folder = await mkdtemp(path.join(os.tmpdir(), "dxf2kmx-program-"));
  try {
    const input = path.join(folder, fileName);
    const svg = path.join(folder, "picture.svg");
    await writeFile(input, bytes);
    const { stdout, stderr } = await run(kProgram, [...options, "--svg", svg, input]);
    const document = await readFile(input.replace(/\.dxf$/, ".kmx"));
    const picture = await readFile(svg, "latin1");
    return { stages: stagesText(stdout), document, picture, stderr };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The same for a drawing file on disk.
export async function programConvertFile(file, options = []) {
  return programConvert(path.basename(file), await readFile(file), options);
}

// The lines the program's picture draws.
export function pictureLineCount(picture) {
  return (picture.match(/^<line /gm) ?? []).length;
}

// Where two buffers first differ, for a readable failure; -1 when equal.
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}
