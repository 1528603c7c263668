// Figures of the web build in headless Chromium on this machine, as a phone
// meets the page (not part of the tests):
// - frames: on the emulated phone (60 Hz display), with and without a 4x CPU
//   slow-down: game frames a second, the share of display frames that carry
//   0, 1 or 2 and more game frames, and the scrolling speed (4 units a frame);
// - bytes transferred cold, and what the same files give raw, gzip and brotli;
// - the first frame, cold, on loopback and on Lighthouse's slow 4G;
// - the page's memory;
// - the cost of a still title against a round, at 1x and 4x CPU: the page's
//   main-thread time and the GPU process's CPU time a second, and the share
//   of display frames that drew;
// - the long tasks of the start (over 50 ms), from the navigation to a
//   second after the first frame, at 1x (four runs) and 4x (three), as the
//   long-task observer sees them and in a trace of every task of the page's
//   main thread, and at 1x on a return visit;
// - touch latency over 20 taps in a round: from the touch event's time stamp
//   to the frame that takes the touch and to the end of the frame that
//   draws its effect;
// - Lighthouse's four mobile scores (when tests/web/lighthouse is installed
//   and BV_BENCH_LIGHTHOUSE is not 0).
//   node bench.mjs SITE_DIR CHROMIUM
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import {
  PHONE,
  PHONE_ARGS,
  SLOW_4G,
  emulatePhone,
  gameState,
  launch,
  letterbox,
  press,
  servePage,
  waitUntil,
} from "./lib.mjs";

const [buildArg, chromium] = process.argv.slice(2);
// A build folder's site/, or a folder that holds the page itself (an older build's).
const siteDir = fs.existsSync(path.join(buildArg, "site", "index.html")) ? path.join(buildArg, "site") : buildArg;
const here = path.dirname(new URL(import.meta.url).pathname);
const mib = (bytes) => (bytes / 1048576).toFixed(2) + " MiB";
const mb = (bytes) => (bytes / 1e6).toFixed(2) + " MB";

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

// One cold load in a fresh context: what went over the wire, file by file,
// and when the first frame was drawn (ms after navigation).
async function coldLoad(browser, url, network) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await emulatePhone(page);
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  if (network) await cdp.send("Network.emulateNetworkConditions", network);
  const urls = new Map();
  const wire = new Map();
  cdp.on("Network.requestWillBeSent", (e) => urls.set(e.requestId, e.request.url));
  cdp.on("Network.loadingFinished", (e) => {
    const u = urls.get(e.requestId);
    if (u && u.startsWith(url)) wire.set(u, (wire.get(u) || 0) + e.encodedDataLength);
  });
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 120000, polling: 50 });
  const firstFrameMs = await page.evaluate(() => Module.bvFirstFrameMs);
  // Late requests (icons, the worker's precache) count too.
  await new Promise((r) => setTimeout(r, 1500));
  await context.close();
  return { firstFrameMs, wire };
}

// Game frames per display frame during a round, read at every display frame.
async function framePacing(browser, url, { dpr, cpuSlowdown, seconds }) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const view = { ...PHONE, deviceScaleFactor: dpr };
  await emulatePhone(page, view);
  const cdp = await page.createCDPSession();
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 60000 });
  await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene", 30000);
  if (cpuSlowdown > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: cpuSlowdown });
  const box = letterbox(view.width, view.height);
  const [px, py] = box.toPage(320, 399);
  await press(page, px, py);
  await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene", 30000);
  await page.evaluate(() => {
    window.bvPacing = { counts: [], last: Module.bvState().frames, t0: performance.now(), f0: Module.bvState().frames };
    const tick = () => {
      const s = Module.bvState();
      if (s.scene !== "MainScene") {
        window.bvPacing.ended = true;
        return;
      }
      window.bvPacing.counts.push(s.frames - window.bvPacing.last);
      window.bvPacing.last = s.frames;
      window.bvPacing.t1 = performance.now();
      window.bvPacing.f1 = s.frames;
      if (!window.bvPacing.stop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  // Short taps keep the ball up.
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end && !(await page.evaluate(() => window.bvPacing.ended === true))) {
    await press(page, px, box.toPage(0, 300)[1], 140);
    await new Promise((r) => setTimeout(r, 100));
  }
  const p = await page.evaluate(() => {
    window.bvPacing.stop = true;
    return window.bvPacing;
  });
  await context.close();
  const counts = p.counts.slice(1); // the first display frame began before the count did
  const share = [0, 0, 0];
  for (const c of counts) share[Math.min(c, 2)] += 1;
  const secs = (p.t1 - p.t0) / 1000;
  const fps = (p.f1 - p.f0) / secs;
  return { secs, displayFrames: counts.length, share: share.map((n) => (100 * n) / Math.max(1, counts.length)), fps };
}

// ---- measuring inside the page -------------------------------------------------
// From before the page's scripts: every long task; every display frame's
// callback (when it began and ended, whether it drew, the touches the game
// had taken by its end); every touch's time stamp; the tasks that drew
// (a frame may be drawn outside a display frame's callback, by a timer).
function pageProbes() {
  window.bvProbe = { long: [], frames: [], touches: [], keep: false, drawnTasks: 0 };
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.bvProbe.long.push({ start: e.startTime, ms: e.duration });
    }).observe({ type: "longtask", buffered: true });
  } catch {}
  let drew = false;
  let drewInTask = false;
  const taskDone = () => (drewInTask = false);
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext])
    if (C)
      for (const name of ["drawArrays", "drawElements", "clear"]) {
        const f = C.prototype[name];
        C.prototype[name] = function (...a) {
          drew = true;
          if (!drewInTask) {
            drewInTask = true;
            window.bvProbe.drawnTasks += 1;
            queueMicrotask(taskDone);
          }
          return f.apply(this, a);
        };
      }
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) =>
    raf((t) => {
      drew = false;
      const start = performance.now();
      try {
        cb(t);
      } finally {
        if (window.bvProbe.keep) {
          const m = window.Module;
          const touches = m && m._bv_touches_begun ? m._bv_touches_begun() : -1;
          window.bvProbe.frames.push({ start, end: performance.now(), drew, touches });
        }
      }
    });
  window.addEventListener("touchstart", (e) => window.bvProbe.touches.push([e.timeStamp, performance.now()]), { capture: true, passive: true });
}

// The CPU time (ms) this browser's GPU process has used so far.
function gpuCpuMs(rootPid) {
  const stats = new Map();
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      stats.set(Number(d), stat.slice(stat.lastIndexOf(")") + 2).split(" "));
    } catch {}
  }
  const below = (pid) => {
    for (let p = Number(stats.get(pid)?.[1]); p; p = Number(stats.get(p)?.[1])) if (p === rootPid) return true;
    return false;
  };
  for (const [pid, f] of stats) {
    if (!below(pid)) continue;
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=gpu-process")) continue;
    } catch {
      continue;
    }
    return ((Number(f[11]) + Number(f[12])) * 1000) / 100; // utime + stime, in 100ths of a second
  }
  return 0;
}

async function pageOnPhone(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const view = { ...PHONE, deviceScaleFactor: 1 };
  await emulatePhone(page, view);
  await page.evaluateOnNewDocument(pageProbes);
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  return { context, page, cdp, box: letterbox(view.width, view.height) };
}

// The display's refresh rate, from a second of display frames (measured
// before a cost is, as it asks for a frame at every refresh).
const displayHz = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const times = [];
        const tick = (t) => {
          times.push(t);
          if (times.length < 61) requestAnimationFrame(tick);
          else resolve((1000 * (times.length - 1)) / (times.at(-1) - times[0]));
        };
        requestAnimationFrame(tick);
      }),
  );

// Main-thread and GPU-process time a second and the share of display frames
// that drew (the page's frames may run on timers while nothing moves, so the
// display frames are counted from the display's rate), over what run() does.
async function costOf(browser, page, cdp, run) {
  const hz = await displayHz(page);
  const task = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  const drawn = () => page.evaluate(() => window.bvProbe.drawnTasks);
  const t0 = Date.now(), m0 = await task(), g0 = gpuCpuMs(browser.process().pid), d0 = await drawn();
  await run();
  const t1 = Date.now(), m1 = await task(), g1 = gpuCpuMs(browser.process().pid), d1 = await drawn();
  const secs = (t1 - t0) / 1000;
  return { main: (1000 * (m1 - m0)) / secs, gpu: (g1 - g0) / secs, drawn: (100 * (d1 - d0)) / Math.max(1, secs * hz), hz };
}

// Short taps that keep the ball up in a round, for up to ms (or until it ends).
async function keepUp(page, box, ms, taps = Infinity) {
  const [px] = box.toPage(320, 399);
  const end = Date.now() + ms;
  for (let n = 0; n < taps && Date.now() < end && (await gameState(page)).scene === "MainScene"; ++n) {
    await press(page, px, box.toPage(0, 300)[1], 140);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function stillAndRound(browser, url, cpuSlowdown) {
  const { context, page, cdp, box } = await pageOnPhone(browser, url);
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 60000 });
  await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene", 30000);
  await new Promise((r) => setTimeout(r, 2000));
  if (cpuSlowdown > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: cpuSlowdown });
  const title = await costOf(browser, page, cdp, () => new Promise((r) => setTimeout(r, 9000)));
  await press(page, ...box.toPage(320, 399));
  await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene", 30000);
  const round = await costOf(browser, page, cdp, () => keepUp(page, box, 6000));
  await context.close();
  return { title, round };
}

// The page's own main-thread tasks in a trace made while run() runs: every
// task of the renderer that runs the page's scripts, rendering and commits
// too (the long-task observer leaves out a task that only renders, such as
// one that waits for the canvas's picture to be read back), in ms.
async function tracedTasks(page, siteUrl, run) {
  await page.tracing.start({ categories: ["toplevel", "devtools.timeline"] });
  await run();
  const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8")).traceEvents;
  const main = new Set();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain") main.add(`${e.pid}:${e.tid}`);
  const pages = new Set(events.filter((e) => e.name === "FunctionCall" && (e.args?.data?.url || "").startsWith(siteUrl)).map((e) => e.pid));
  const tasks = events
    .filter((e) => e.ph === "X" && pages.has(e.pid) && main.has(`${e.pid}:${e.tid}`) && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask"))
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  // A task's own events nest inside it: the outermost only.
  const out = [];
  let end = -Infinity;
  for (const t of tasks)
    if (t.ts >= end) {
      out.push(t.dur / 1000);
      end = t.ts + t.dur;
    }
  return out;
}

const longTasks = (ms) => ({
  longest: Math.max(0, ...ms),
  over50: ms.reduce((n, t) => n + Math.max(0, t - 50), 0),
  count: ms.filter((t) => t > 50).length,
});

async function startTasks(browser, url, cpuSlowdown) {
  const { context, page, cdp } = await pageOnPhone(browser, url);
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  if (cpuSlowdown > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: cpuSlowdown });
  const traced = await tracedTasks(page, url, async () => {
    await page.goto(url);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 120000, polling: 50 });
    await new Promise((r) => setTimeout(r, 1000));
  });
  const { long, ready } = await page.evaluate(() => ({ long: window.bvProbe.long, ready: Module.bvFirstFrameMs }));
  await context.close();
  const upTo = long.filter((t) => t.start <= ready + 1000);
  return { ready, longest: Math.max(0, ...upTo.map((t) => t.ms)), over50: upTo.reduce((n, t) => n + Math.max(0, t.ms - 50), 0), count: upTo.length, traced: longTasks(traced) };
}

// The same on a return visit: the files from the browser's cache, and the
// module's compiled code too where the browser kept it (a streaming compile).
async function returnStartTasks(browser, url) {
  const { context, page } = await pageOnPhone(browser, url);
  const read = async () => {
    await page.goto(url);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 120000, polling: 50 });
    // Time for the browser to keep the compiled code.
    await new Promise((r) => setTimeout(r, 3000));
    return page.evaluate(() => ({ long: window.bvProbe.long, ready: Module.bvFirstFrameMs }));
  };
  await read();
  const { long, ready } = await read();
  await context.close();
  const upTo = long.filter((t) => t.start <= ready + 1000);
  return { ready, longest: Math.max(0, ...upTo.map((t) => t.ms)), over50: upTo.reduce((n, t) => n + Math.max(0, t.ms - 50), 0), count: upTo.length };
}

async function touchLatency(browser, url, taps) {
  const { context, page, box } = await pageOnPhone(browser, url);
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 60000 });
  await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene", 30000);
  const got = [];
  while (got.length < taps) {
    if ((await gameState(page)).scene !== "MainScene") {
      await waitUntil("a screen with Play", async () => ["TitleScene", "GameOverScene"].includes((await gameState(page)).scene), 30000);
      await new Promise((r) => setTimeout(r, 1500));
      await press(page, ...box.toPage(320, 399));
      await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene", 30000);
    }
    await page.evaluate(() => {
      window.bvProbe.frames = [];
      window.bvProbe.touches = [];
      window.bvProbe.keep = true;
      window.bvProbe.base = Module._bv_touches_begun ? Module._bv_touches_begun() : -1;
    });
    await keepUp(page, box, 20000, taps - got.length);
    await new Promise((r) => setTimeout(r, 200));
    const p = await page.evaluate(() => {
      window.bvProbe.keep = false;
      return window.bvProbe;
    });
    p.touches.forEach(([ts, handled], i) => {
      // The frame that took the touch: the first whose count of touches
      // taken reaches it (a build without the count: the first frame after
      // the page's handler had it).
      const used = p.frames.find((f) => (p.base >= 0 ? f.touches >= p.base + i + 1 : f.start >= handled));
      if (!used) return;
      const drawn = p.frames.find((f) => f.start >= used.start && f.drew);
      got.push({ handled: handled - ts, use: used.start - ts, draw: drawn ? drawn.end - ts : NaN });
    });
  }
  await context.close();
  return got.slice(0, taps);
}

const median = (xs) => {
  const v = xs.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};

const sizes = (bytes) => ({
  raw: bytes.length,
  gzip: zlib.gzipSync(bytes, { level: 9 }).length,
  br: zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
});

async function lighthouse(url) {
  const bin = path.join(here, "lighthouse", "node_modules", ".bin", "lighthouse");
  if (!fs.existsSync(bin) || process.env.BV_BENCH_LIGHTHOUSE === "0") return null;
  const out = path.join(fs.mkdtempSync("/tmp/bv-lh-"), "report.json");
  try {
    // Not a synchronous child: the page's server runs in this process.
    await new Promise((resolve, reject) => {
      const child = spawn(bin, [url, "--quiet", "--output=json", `--output-path=${out}`, "--form-factor=mobile",
        "--only-categories=performance,accessibility,best-practices,seo",
        "--chrome-flags=--headless=new --no-sandbox --enable-unsafe-swiftshader"],
        { env: { ...process.env, CHROME_PATH: chromium }, stdio: ["ignore", "ignore", "inherit"] });
      const timer = setTimeout(() => child.kill(), 300000);
      child.on("exit", (code) => {
        clearTimeout(timer);
        if (code === 0) resolve();
        else reject(new Error(`lighthouse exited with ${code}`));
      });
    });
    const report = JSON.parse(fs.readFileSync(out, "utf8"));
    const scores = {};
    for (const [k, v] of Object.entries(report.categories)) scores[k] = Math.round(v.score * 100);
    const failed = [];
    for (const cat of Object.values(report.categories))
      for (const ref of cat.auditRefs) {
        const a = report.audits[ref.id];
        if (ref.weight > 0 && a.score !== null && a.score < 1 && cat.id !== "performance") failed.push(`${cat.id}: ${a.id}`);
      }
    const metric = (id) => report.audits[id]?.displayValue || "?";
    return { scores, failed, fcp: metric("first-contentful-paint"), lcp: metric("largest-contentful-paint"), tbt: metric("total-blocking-time") };
  } finally {
    fs.rmSync(path.dirname(out), { recursive: true, force: true });
  }
}

const site = await servePage(path.resolve(siteDir), 8000);
const chrome = await launch(chromium, null, PHONE_ARGS);
try {
  // ---- bytes and first frames, cold ------------------------------------------------
  const loops = [];
  let wire;
  for (let run = 0; run < 3; ++run) {
    const r = await coldLoad(chrome.browser, site.url, null);
    loops.push(r.firstFrameMs);
    wire = r.wire;
  }
  let total = { wire: 0, raw: 0, gzip: 0, br: 0 };
  console.log("transferred cold (file: over the wire; the file raw, gzip -9, brotli -11):");
  for (const [u, n] of [...wire].sort((a, b) => b[1] - a[1])) {
    const name = new URL(u).pathname.slice(1) || "index.html";
    const file = path.join(siteDir, name);
    const s = fs.existsSync(file) ? sizes(fs.readFileSync(file)) : { raw: 0, gzip: 0, br: 0 };
    total = { wire: total.wire + n, raw: total.raw + s.raw, gzip: total.gzip + s.gzip, br: total.br + s.br };
    console.log(`  ${name.padEnd(34)} ${String(n).padStart(9)} B; ${String(s.raw).padStart(9)} / ${String(s.gzip).padStart(9)} / ${String(s.br).padStart(9)} B`);
  }
  console.log(`  total: ${mb(total.wire)} over the wire; raw ${mb(total.raw)}, gzip ${mb(total.gzip)}, brotli ${mb(total.br)}`);
  console.log(`first frame cold on loopback: ${loops.map((t) => t.toFixed(0) + " ms").join(", ")}`);
  const slow = await coldLoad(chrome.browser, site.url, SLOW_4G);
  console.log(`first frame cold on slow 4G: ${(slow.firstFrameMs / 1000).toFixed(1)} s`);

  // ---- frame pacing during a round ---------------------------------------------------
  for (const dpr of [3, 1])
    for (const cpuSlowdown of [1, 4]) {
      const r = await framePacing(chrome.browser, site.url, { dpr, cpuSlowdown, seconds: 6 });
      console.log(`frames at DPR ${dpr}, CPU x${cpuSlowdown}: ${r.fps.toFixed(1)} fps, ${(4 * r.fps).toFixed(0)} units/s; ` +
        `display frames with 0 / 1 / 2+ game frames: ${r.share.map((v) => v.toFixed(0) + " %").join(" / ")} ` +
        `(${r.displayFrames} display frames in ${r.secs.toFixed(1)} s)`);
    }

  // ---- a still title against a round ---------------------------------------------------
  for (const cpu of [1, 4]) {
    const r = await stillAndRound(chrome.browser, site.url, cpu);
    const line = (c) => `main thread ${c.main.toFixed(0)} ms/s, GPU process ${c.gpu.toFixed(0)} ms/s, ${c.drawn.toFixed(0)} % of display frames drawn (${c.hz.toFixed(0)} Hz)`;
    console.log(`CPU x${cpu}, DPR 1: still title: ${line(r.title)}`);
    console.log(`CPU x${cpu}, DPR 1: round:       ${line(r.round)}`);
    console.log(`CPU x${cpu}, DPR 1: still title against a round: main thread ${(100 * r.title.main / r.round.main).toFixed(0)} %, ` +
      `GPU process ${(100 * r.title.gpu / r.round.gpu).toFixed(0)} %`);
  }

  // ---- the start's long tasks ----------------------------------------------------------
  // Several runs each: the longest task moves by several ms from one to the next.
  for (const [cpu, runs] of [[1, 4], [4, 3]])
    for (let run = 1; run <= runs; ++run) {
      const r = await startTasks(chrome.browser, site.url, cpu);
      const t = r.traced;
      console.log(`start at CPU x${cpu} (run ${run}): first frame at ${r.ready.toFixed(0)} ms; long-task observer: ${r.count} tasks over 50 ms up to a second after it, ` +
        `the longest ${r.longest.toFixed(0)} ms, ${r.over50.toFixed(0)} ms over 50 ms in all; ` +
        `trace (every task of the page's main thread): ${t.count} over 50 ms, the longest ${t.longest.toFixed(0)} ms, ${t.over50.toFixed(0)} ms over 50 ms in all`);
    }

  {
    const r = await returnStartTasks(chrome.browser, site.url);
    console.log(`start on a return visit at CPU x1: first frame at ${r.ready.toFixed(0)} ms; ${r.count} tasks over 50 ms up to a second after it, ` +
      `the longest ${r.longest.toFixed(0)} ms, ${r.over50.toFixed(0)} ms over 50 ms in all`);
  }

  // ---- touch latency ---------------------------------------------------------------------
  {
    const got = await touchLatency(chrome.browser, site.url, 20);
    const use = got.map((g) => g.use), draw = got.map((g) => g.draw), handled = got.map((g) => g.handled);
    console.log(`touch latency over ${got.length} taps in a round: to the page's handler median ${median(handled).toFixed(1)} ms ` +
      `(max ${Math.max(...handled).toFixed(1)}); to the frame that takes it median ${median(use).toFixed(1)} ms ` +
      `(max ${Math.max(...use).toFixed(1)}); to the end of the frame that draws its effect median ${median(draw).toFixed(1)} ms ` +
      `(max ${Math.max(...draw.filter((x) => !Number.isNaN(x))).toFixed(1)})`);
  }

  // ---- memory, on the title screen of a warm page ------------------------------------
  {
    const page = await chrome.browser.newPage();
    await emulatePhone(page);
    await page.goto(site.url);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 2000));
    const metrics = await page.metrics();
    const heap = await page.evaluate(() => Module.HEAP8.length);
    const rss = rendererPids(chrome.browser.process().pid).map(rssKiB).sort((a, b) => b - a);
    console.log(`memory: module ${mib(heap)}, JS heap used ${mib(metrics.JSHeapUsedSize)}, page's renderer RSS ${mib(rss[0] * 1024)}`);
    await page.close();
  }
} finally {
  await chrome.close();
}

// ---- Lighthouse (mobile), three runs: its score moves from one to the next ---------------
for (let run = 1; run <= 3; ++run) {
  const lh = await lighthouse(site.url);
  if (!lh) {
    console.log("lighthouse: not run (BV_BENCH_LIGHTHOUSE=0, or not installed: cd tests/web/lighthouse && npm ci)");
    break;
  }
  const s = lh.scores;
  console.log(`lighthouse (mobile) run ${run}: performance ${s.performance}, accessibility ${s.accessibility}, ` +
    `best practices ${s["best-practices"]}, SEO ${s.seo}; FCP ${lh.fcp}, LCP ${lh.lcp}, TBT ${lh.tbt}`);
  if (lh.failed.length) console.log(`  audits not passed: ${lh.failed.join(", ")}`);
}
await site.close();
