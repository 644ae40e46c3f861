// Debian's Chromium driven by playwright-core: headless, in a fresh profile,
// with everything that would reach the network on its own switched off.
import { chromium } from "playwright-core";
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";

export const kChromium = process.env.DXF2KMX_CHROMIUM ?? "/usr/bin/chromium";

const kArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// A browser context in a new profile folder; close() ends the browser and
// removes the folder. (Playwright takes the profile folder as an argument of
// its own and passes it to Chromium as --user-data-dir.)
export async function launchBrowser({ viewport = { width: 1280, height: 900 } } = {}) {
  const profile = await mkdtemp(path.join(os.tmpdir(), "dxf2kmx-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: kChromium,
    headless: true,
    args: kArgs,
    acceptDownloads: true,
    viewport,
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
