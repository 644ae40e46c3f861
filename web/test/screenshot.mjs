// Takes web/screenshot.png: the page after converting examples/box_pleat.dxf
// (all four crease types, split lines), as the README shows it.
// Usage: node test/screenshot.mjs [OUTPUT.png]   (from web/, after build.sh)
import path from "node:path";

import { launchBrowser } from "./browser.mjs";
import { kRepoDir, kWebDir } from "./program.mjs";
import { serveStatic } from "./server.mjs";

const output = path.resolve(process.argv[2] ?? path.join(kWebDir, "screenshot.png"));
const server = await serveStatic(kWebDir);
const browser = await launchBrowser({ viewport: { width: 1240, height: 900 } });
try {
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById("converter-state").textContent.includes("ready"));
  await page.setInputFiles("#file-input", path.join(kRepoDir, "examples", "box_pleat.dxf"));
  await page.waitForSelector("#result:not([hidden])");
  await page.screenshot({ path: output, fullPage: true });
  console.log(`wrote ${output}`);
} finally {
  await browser.close();
  await server.close();
}
