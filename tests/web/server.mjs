// The page's server: a build folder over HTTP on 127.0.0.1, as the page
// should be served (make web-serve; the browser test and benchmark use it
// too). Needs nothing but node.
//   node server.mjs SITE_DIR [PORT]
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

export function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

// A file's name carries its content's hash (name.0123456789ab.ext): it never
// changes, so it may be cached for good.
export const isHashedName = (name) => /\.[0-9a-f]{12}\.[a-z]+$/.test(name);

// How a build folder is served: a file's .br or .gz twin when the browser
// takes that encoding (brotli first), hashed files cached for a year, the
// page and its worker revalidated at every load.
export function pageHandler(dir) {
  return (req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(dir, name === "/" ? "index.html" : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      return;
    }
    const accepts = String(req.headers["accept-encoding"] || "");
    const headers = {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Cache-Control": isHashedName(file) ? "public, max-age=31536000, immutable" : "no-cache",
      Vary: "Accept-Encoding",
    };
    let body = file;
    for (const [enc, ext] of [["br", ".br"], ["gzip", ".gz"]]) {
      if (new RegExp(`\\b${enc}\\b`).test(accepts) && fs.existsSync(file + ext)) {
        headers["Content-Encoding"] = enc;
        body = file + ext;
        break;
      }
    }
    headers["Content-Length"] = String(fs.statSync(body).size);
    res.writeHead(200, headers);
    if (req.method === "HEAD") res.end();
    else fs.createReadStream(body).pipe(res);
  };
}

// The build folder over HTTP on 127.0.0.1.
export async function servePage(dir, port) {
  const server = http.createServer(pageHandler(dir));
  await listen(server, port);
  return {
    server,
    url: `http://127.0.0.1:${port}/`,
    close() {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const [dir, port = "8000"] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, "index.html"))) {
    console.error("usage: server.mjs SITE_DIR [PORT] (SITE_DIR holds index.html; make web)");
    process.exit(2);
  }
  const site = await servePage(path.resolve(dir), Number(port));
  console.log(`BV in the browser: ${site.url} (Ctrl-C ends)`);
}
