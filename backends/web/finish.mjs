// Makes the page's folder from what the link wrote (index.js, index.wasm,
// index.data) and the page's own files here:
// - the module, its script and its packed files under names that carry their
//   content's hash (cached for good by browsers, see make web-serve);
// - index.html with those names and the byte counts its progress bar adds up;
// - sw.js, the offline copy's worker, with the file list and a cache name
//   made of the build's hash;
// - the manifest, the icons, the fonts' licence;
// - .br and .gz copies of every file that compression makes smaller.
//   node finish.mjs LINK_DIR SITE_DIR [STAMP]
// STAMP, when given, goes into the build's hash (a second build of the same
// sources for the offline test).
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [linkDir, siteDir, stamp = ""] = process.argv.slice(2);
if (!linkDir || !siteDir) {
  console.error("usage: finish.mjs LINK_DIR SITE_DIR [STAMP]");
  process.exit(2);
}
const here = path.dirname(new URL(import.meta.url).pathname);
const source = path.resolve(here, "../..");
const read = (p) => fs.readFileSync(p);
const hash = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex").slice(0, 12);

const js = read(path.join(linkDir, "index.js"));
const wasm = read(path.join(linkDir, "index.wasm"));
const data = read(path.join(linkDir, "index.data"));
const copied = [
  ["manifest.webmanifest", path.join(here, "manifest.webmanifest")],
  ["favicon.ico", path.join(here, "icons/favicon.ico")],
  ["icon-192.png", path.join(here, "icons/icon-192.png")],
  ["icon-512.png", path.join(here, "icons/icon-512.png")],
  ["icon-maskable-512.png", path.join(here, "icons/icon-maskable-512.png")],
  ["apple-touch-icon.png", path.join(here, "icons/apple-touch-icon.png")],
  ["LICENSE-LiberationSans.txt", path.join(source, "res/fonts/LICENSE-LiberationSans.txt")],
];
const template = read(path.join(here, "index.html")).toString();
const worker = read(path.join(here, "sw.js")).toString();

const named = (bytes, ext) => `bv.${hash(bytes)}.${ext}`;
const names = { js: named(js, "js"), wasm: named(wasm, "wasm"), data: named(data, "data") };
const build = hash(
  Buffer.concat([
    Buffer.from(names.js + names.wasm + names.data + stamp),
    Buffer.from(template),
    Buffer.from(worker),
    ...copied.map(([, p]) => read(p)),
  ]),
);

const fill = (text, values) =>
  text.replace(/@([A-Z_]+)@/g, (m, key) => {
    if (!(key in values)) throw new Error(`no value for ${m}`);
    return values[key];
  });
const page = fill(template, {
  JS: names.js,
  WASM: names.wasm,
  DATA: names.data,
  WASM_BYTES: String(wasm.length),
  DATA_BYTES: String(data.length),
  BUILD: build,
});
const files = ["./", names.js, names.wasm, names.data, ...copied.map(([n]) => n).filter((n) => !n.endsWith(".txt"))];
const sw = fill(worker, { BUILD: build, FILES: JSON.stringify(files) });

// Written into a fresh folder beside the old one, then swapped in, so that
// a server serving the folder never sees half of it.
const next = siteDir + ".new";
fs.rmSync(next, { recursive: true, force: true });
fs.mkdirSync(next, { recursive: true });
const out = [
  ["index.html", Buffer.from(page)],
  ["sw.js", Buffer.from(sw)],
  [names.js, js],
  [names.wasm, wasm],
  [names.data, data],
  ...copied.map(([n, p]) => [n, read(p)]),
];
let raw = 0;
let br = 0;
for (const [name, bytes] of out) {
  fs.writeFileSync(path.join(next, name), bytes);
  raw += bytes.length;
  let smallest = bytes.length;
  if (!name.endsWith(".png")) {
    const gz = zlib.gzipSync(bytes, { level: 9 });
    const b = zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    });
    if (gz.length < bytes.length) fs.writeFileSync(path.join(next, name + ".gz"), gz);
    if (b.length < bytes.length) fs.writeFileSync(path.join(next, name + ".br"), b);
    smallest = Math.min(smallest, gz.length, b.length);
  }
  br += smallest;
}
fs.rmSync(siteDir, { recursive: true, force: true });
fs.renameSync(next, siteDir);
console.log(`web page in ${siteDir}: build ${build}, ${raw} bytes, ${br} compressed`);
