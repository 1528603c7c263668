// Figures of the web build in headless Chromium on this machine: the size of
// the page's files (gzip), the time from navigation to the first frame,
// frames per second during a round, and the memory of the page's process.
//   node bench.mjs BUILD_WEB_DIR CHROMIUM
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { gameState, launch, letterbox, servePage, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const VIEW = { width: 576, height: 1022 };

function rssKiB(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+)/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// The renderer processes of this browser (its descendants, not other
// Chromiums on the machine): the page's among them.
function rendererPids(rootPid) {
  const parent = new Map();
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const below = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === rootPid) return true;
    return false;
  };
  const out = [];
  for (const pid of parent.keys()) {
    if (!below(pid)) continue;
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) out.push(pid);
    } catch {}
  }
  return out;
}

const files = ["index.html", "index.js", "index.wasm", "index.data"];
let raw = 0;
let gz = 0;
for (const f of files) {
  const bytes = fs.readFileSync(path.join(buildDir, f));
  raw += bytes.length;
  const z = zlib.gzipSync(bytes, { level: 9 }).length;
  gz += z;
  console.log(`${f.padEnd(11)} ${String(bytes.length).padStart(9)} B, gzip ${String(z).padStart(9)} B`);
}
console.log(`page total  ${String(raw).padStart(9)} B, gzip ${String(gz).padStart(9)} B`);

const site = await servePage(path.resolve(buildDir), 8000);
const chrome = await launch(chromium, VIEW);
try {
  const page = await chrome.browser.newPage();
  const firstFrames = [];
  for (let run = 0; run < 3; ++run) {
    await page.goto(site.url);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
    firstFrames.push(await page.evaluate(() => Module.bvFirstFrameMs));
  }
  console.log(`first frame after navigation: ${firstFrames.map((t) => t.toFixed(0) + " ms").join(", ")}`);

  await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene");
  const box = letterbox(VIEW.width, VIEW.height);
  const [px, py] = box.toPage(320, 399);
  await page.mouse.click(px, py);
  await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene");
  // Taps keep the ball up: frames are counted while the round runs.
  const t0 = Date.now();
  const f0 = (await gameState(page)).frames;
  let tapping = true;
  const taps = (async () => {
    while (tapping) {
      await page.mouse.down();
      await new Promise((r) => setTimeout(r, 140));
      await page.mouse.up();
      await new Promise((r) => setTimeout(r, 110));
    }
  })();
  let frames = f0;
  let end = t0;
  for (;;) {
    await new Promise((r) => setTimeout(r, 250));
    const s = await gameState(page);
    frames = s.frames;
    end = Date.now();
    if (s.scene !== "MainScene" || end - t0 > 5000) break;
  }
  tapping = false;
  await taps;
  console.log(`round: ${frames - f0} frames in ${((end - t0) / 1000).toFixed(2)} s = ${((frames - f0) * 1000 / (end - t0)).toFixed(1)} fps`);

  const metrics = await page.metrics();
  const wasm = await page.evaluate(() => Module.HEAP8.length);
  // The page's renderer is the largest: the others are spares and blank pages.
  const rss = rendererPids(chrome.browser.process().pid).map(rssKiB).sort((a, b) => b - a);
  const mib = (bytes) => (bytes / 1048576).toFixed(1) + " MiB";
  console.log(`memory: module ${mib(wasm)}, JS heap used ${mib(metrics.JSHeapUsedSize)}, ` +
    `page's renderer RSS ${mib(rss[0] * 1024)} (other renderers: ${rss.slice(1).map((k) => mib(k * 1024)).join(", ")})`);
} finally {
  await chrome.close();
  site.server.close();
}
