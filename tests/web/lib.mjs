// Shared by the browser test and the browser benchmark: the page's server,
// the stand-in promotion server, Chromium, and reading the canvas.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

import { listen } from "./server.mjs";
export { isHashedName, servePage } from "./server.mjs";

// A stand-in for the promotion server at /tessaly/Network.php: it keeps
// every request and answers GetAppList (1001) with state.list and the rest
// with {"ret": 0}; it serves state.pictures by path. With cors off it
// answers without CORS headers, as a server that does not let pages read it.
export async function servePromotion(port) {
  const state = { cors: true, requests: [], list: [], pictures: {} };
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      const url = new URL(req.url, "http://x");
      const form = req.method === "POST" ? new URLSearchParams(body) : url.searchParams;
      state.requests.push({ method: req.method, path: url.pathname, type: req.headers["content-type"] || "", body, form });
      const headers = { "Content-Type": "text/html; charset=utf-8" };
      if (state.cors) headers["Access-Control-Allow-Origin"] = "*";
      // Misbehaving servers, for the HTTP client's limits.
      if (url.pathname === "/bytes") {
        const n = Number(url.searchParams.get("n"));
        headers["Content-Type"] = "application/octet-stream";
        headers["Content-Length"] = String(n);
        res.writeHead(200, headers).end(Buffer.alloc(n, 0x61));
        return;
      }
      if (state.pictures[url.pathname]) {
        headers["Content-Type"] = "image/png";
        res.writeHead(200, headers).end(state.pictures[url.pathname]);
        return;
      }
      if (url.pathname === "/chunked") {
        // No declared length: the body's size shows only as it comes.
        headers["Content-Type"] = "application/octet-stream";
        res.writeHead(200, headers);
        const n = Number(url.searchParams.get("n"));
        for (let sent = 0; sent < n; sent += 1000) res.write(Buffer.alloc(Math.min(1000, n - sent), 0x62));
        res.end();
        return;
      }
      if (url.pathname === "/headers") {
        // Shown to the page: a cross-origin page sees only the headers it is let see.
        headers["X-Padding"] = "p".repeat(Number(url.searchParams.get("n")));
        headers["Access-Control-Expose-Headers"] = "X-Padding";
        res.writeHead(200, headers).end("ok");
        return;
      }
      if (url.pathname === "/silent") return; // never answers
      if (url.pathname === "/stalls") {
        res.writeHead(200, headers);
        res.write("0123456789"); // then nothing more
        return;
      }
      if (url.pathname !== "/tessaly/Network.php") {
        res.writeHead(404, headers).end();
        return;
      }
      const answer = form.get("reqestId") === "1001" ? { ret: 0, msg: state.list } : { ret: 0 };
      res.writeHead(200, headers).end(JSON.stringify(answer));
    });
  });
  await listen(server, port);
  return {
    server,
    state,
    close() {
      server.closeAllConnections();
      server.close();
    },
  };
}

// Chromium with a profile of its own; extraArgs as a phone's browser needs.
export async function launch(chromium, viewport, extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "bv-chromium-"));
  const args = [
    ...extraArgs,
    "--disable-gpu",
    "--enable-unsafe-swiftshader",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--no-default-browser-check",
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args,
    defaultViewport: viewport,
    // A call the page never answers fails within a minute, not three.
    protocolTimeout: 60000,
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Polls fn (in node) until it answers something truthy.
export async function waitUntil(what, fn, timeoutMs = 20000, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// A file of the page's persistent storage, read from IndexedDB itself (the
// folder /bv is the database "/bv", one record per path); null when absent.
export function storedFile(page, file) {
  return page.evaluate(
    (file) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("/bv");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains("FILE_DATA")) return resolve(null);
          const get = db.transaction("FILE_DATA").objectStore("FILE_DATA").get(file);
          get.onerror = () => reject(get.error);
          get.onsuccess = () => {
            const v = get.result;
            // The file system keeps a file's bytes in a typed array of either
            // signedness, depending on how they were written: read them unsigned.
            const bytes = v && v.contents ? new Uint8Array(v.contents.buffer, v.contents.byteOffset, v.contents.length) : null;
            resolve(bytes ? Array.from(bytes.subarray(0, 16)).concat([bytes.length]) : null);
            db.close();
          };
        };
      }),
    file,
  );
}

export const gameState = (page) => page.evaluate(() => (window.Module && Module.bvReady ? Module.bvState() : null));

// The page as shown, decoded in the page itself: a function (x, y) -> [r, g, b].
// With a DevTools session (cdp), the picture is decoded through it, which
// grants the page no user activation (page.evaluate would, and hide a link
// opened outside a tap's). Points outside the picture read its nearest edge.
export async function screenshot(page, cdp = null) {
  const b64 = await page.screenshot({ encoding: "base64" });
  const decode = async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, img.width, img.height).data;
    let bin = "";
    for (let i = 0; i < px.length; i += 4) bin += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
    return { w: img.width, h: img.height, data: btoa(bin) };
  };
  const viaCdp = async () => {
    try {
      return await peek(cdp, `(${decode.toString()})(${JSON.stringify(b64)})`);
    } catch (e) {
      throw new Error(`the screenshot could not be decoded in the page: ${String(e.message).slice(-200)}`);
    }
  };
  const { w, h, data } = cdp ? await viaCdp() : await page.evaluate(decode, b64);
  const rgb = Buffer.from(data, "base64");
  const at = (x, y) => {
    const i = (Math.min(h - 1, Math.max(0, Math.round(y))) * w + Math.min(w - 1, Math.max(0, Math.round(x)))) * 3;
    return [rgb[i], rgb[i + 1], rgb[i + 2]];
  };
  at.width = w;
  at.height = h;
  return at;
}

// Where the 640 x 1136 design sits in a window of w x h pixels.
export function letterbox(w, h, dw = 640, dh = 1136) {
  const s = Math.min(w / dw, h / dh);
  const ox = (w - dw * s) / 2;
  const oy = (h - dh * s) / 2;
  // Design point (x up from the bottom) to page point.
  const toPage = (x, y) => [ox + x * s, oy + (dh - y) * s];
  return { s, ox, oy, width: dw * s, height: dh * s, toPage };
}

// A mid-range phone held upright: 390 x 844 points at 3 pixels a point, touch
// only.
export const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const PHONE_UA =
  "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36";
// What a phone's browser does about sound: none before the page has had a gesture.
export const PHONE_ARGS = ["--autoplay-policy=document-user-activation-required"];

export async function emulatePhone(page, viewport = PHONE) {
  await page.emulate({ viewport, userAgent: PHONE_UA });
}

// Reads an expression's value in the page through the DevTools protocol
// without granting the page a user activation (puppeteer's evaluate does),
// so that only real input unlocks sound.
export async function peek(cdp, expression) {
  const r = await cdp.send("Runtime.evaluate", { expression, returnByValue: true, userGesture: false, awaitPromise: true });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
  return r.result.value;
}

export const peekState = (cdp) => peek(cdp, "window.Module && Module.bvReady ? Module.bvState() : null");

// A tap of one finger that stays down for holdMs.
export async function press(page, x, y, holdMs = 60) {
  await page.touchscreen.touchStart(x, y);
  await new Promise((r) => setTimeout(r, holdMs));
  // Headless Chromium sometimes never acknowledges a touch's end although
  // the page has had it: the wait for that answer is bounded, and the caller
  // checks what the touch did.
  const ended = page.touchscreen.touchEnd().then(
    () => true,
    () => false,
  );
  await Promise.race([ended, new Promise((r) => setTimeout(() => r(false), 3000))]);
}

// Lighthouse's slow 4G profile as DevTools applies it (its "devtools"
// throttling: 562.5 ms per request, 1.47 Mbit/s down, 675 kbit/s up).
export const SLOW_4G = {
  offline: false,
  latency: 562.5,
  downloadThroughput: (1474.56 * 1024) / 8,
  uploadThroughput: (675 * 1024) / 8,
};
