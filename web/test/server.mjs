// A static file server for the page on 127.0.0.1, on a port the system picks.
// The tests start and stop it themselves; it serves nothing outside root.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

// The file under root that a request path names, or null when it leaves root.
export function fileForRequest(root, requestUrl) {
  const pathname = decodeURIComponent(new URL(requestUrl, "http://127.0.0.1").pathname);
  const relative = pathname.endsWith("/") ? `${pathname}index.html` : pathname;
  const file = path.resolve(root, `.${relative}`);
  return file === root || file.startsWith(root + path.sep) ? file : null;
}

// Starts serving root; resolves to {url, close()} once it listens.
export function serveStatic(root) {
  const absoluteRoot = path.resolve(root);
  const server = createServer(async (request, response) => {
    const file = fileForRequest(absoluteRoot, request.url);
    try {
      if (file === null) throw new Error("outside root");
      const body = await readFile(file);
      const type = kTypes[path.extname(file)] ?? "application/octet-stream";
      response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
