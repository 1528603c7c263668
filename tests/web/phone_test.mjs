// The page as a phone's browser meets it: a 390 x 844 touch screen (at one
// pixel a point: software WebGL at three costs far more than a phone's GPU,
// and nothing here depends on it), sound allowed only after a user activation (as on phones), and nothing
// read through puppeteer's evaluate (which grants one) before the first tap.
// The start in slices with the page answering between them; sound after
// that tap; a still title presenting only while it moves and sleeping between; no frame while the page is hidden, the round where
// it was after its return, likewise after a freeze; installable; offline
// after one visit, with the settings kept; a second build fetched when the
// page comes back into view and started at the next load, offline too; a lost WebGL context restored; the hint when held sideways; and a
// console clean of the page's own errors and warnings.
//   node phone_test.mjs BUILD_WEB_DIR CHROMIUM
// Runs in a network namespace of its own (run.sh), like browser_test.mjs.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {
  PHONE,
  PHONE_ARGS,
  emulatePhone,
  launch,
  letterbox,
  peek,
  peekState,
  press,
  screenshot,
  servePage,
  servePromotion,
  waitUntil,
} from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const siteDir = path.resolve(buildDir, "site");
const here = path.dirname(new URL(import.meta.url).pathname);
const LILAC = [175, 169, 219];
const near = (got, want, tol = 3) => got.every((v, i) => Math.abs(v - want[i]) <= tol);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const VIEW = { ...PHONE, deviceScaleFactor: 1 };
// Console lines the page does not make: the software GL's own driver notes.
// The promotion client's line about the stand-in server's empty list of apps
// is the promotion's, which this test does not look at.
const NOT_OURS = [/GL Driver Message/, /Down file list is null/];

// Counts the sounds started with something to hear, from before the page's
// scripts run: each effect is a buffer source of its own, started on a
// running context with a buffer that is not silence.
function soundMeter() {
  window.bvHeard = 0;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const block = this.buffer ? this.buffer.getChannelData(0) : [];
    let peak = 0;
    for (let i = 0; i < block.length; ++i) peak = Math.max(peak, Math.abs(block[i]));
    if (peak > 0.01 && this.context.state === "running") window.bvHeard += 1;
    return start.apply(this, args);
  };
}

// The page's turns, from before its scripts run: a message to itself,
// answered and sent again, until the first frame; the times of the answers.
function turnMeter() {
  window.bvTurns = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    window.bvTurns.push(performance.now());
    if (!(window.Module && window.Module.bvReady)) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
}

// The display refreshes the page asks for (requestAnimationFrame calls) and
// the timers it sets, from before its scripts run; while window.bvTasks is
// an array, the time each of their callbacks ended and whether it drew; and
// the display's own refreshes, counted from bvCountRefreshes() on while
// window.bvRefreshes is a number.
function refreshMeter() {
  window.bvRefreshesAsked = 0;
  window.bvTimersSet = 0;
  window.bvTasks = null;
  window.bvRefreshes = null;
  let drew = false;
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext])
    if (C)
      for (const name of ["drawArrays", "drawElements", "clear"]) {
        const f = C.prototype[name];
        C.prototype[name] = function (...a) {
          drew = true;
          return f.apply(this, a);
        };
      }
  const logged = (callback) =>
    function (...a) {
      drew = false;
      try {
        return callback.apply(this, a);
      } finally {
        if (window.bvTasks) window.bvTasks.push([performance.now(), drew]);
      }
    };
  const ask = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.bvRefreshesAsked += 1;
    return ask(logged(callback));
  };
  const timer = window.setTimeout.bind(window);
  window.setTimeout = (callback, ...a) => {
    window.bvTimersSet += 1;
    return timer(typeof callback === "function" ? logged(callback) : callback, ...a);
  };
  window.bvCountRefreshes = () => {
    window.bvRefreshes = 0;
    const count = () => {
      if (window.bvRefreshes === null) return;
      window.bvRefreshes += 1;
      ask(count);
    };
    ask(count);
  };
}

// The kinds of draws the page makes until its first frame is up, from before
// its scripts run: each draw's time and kind (the program, the blending, and
// whether the pixels it draws on have alpha). A software GPU makes its code
// for each kind the first time it meets it; the start draws every kind the
// first frame needs, so that the first frame does not wait for that.
function drawMeter() {
  window.bvDraws = [];
  const C = WebGLRenderingContext.prototype;
  const states = new WeakMap();
  const state = (gl) => {
    if (!states.has(gl)) states.set(gl, { program: "none", blend: false, func: "" });
    return states.get(gl);
  };
  const programs = new WeakMap();
  let programsSeen = 0;
  const wrap = (name, before) => {
    const f = C[name];
    C[name] = function (...args) {
      before(this, ...args);
      return f.apply(this, args);
    };
  };
  wrap("useProgram", (gl, p) => {
    if (p && !programs.has(p)) programs.set(p, `program ${++programsSeen}`);
    state(gl).program = p ? programs.get(p) : "none";
  });
  wrap("enable", (gl, cap) => cap === gl.BLEND && (state(gl).blend = true));
  wrap("disable", (gl, cap) => cap === gl.BLEND && (state(gl).blend = false));
  wrap("blendFunc", (gl, ...f) => (state(gl).func = f.join(",")));
  wrap("blendFuncSeparate", (gl, ...f) => (state(gl).func = f.join(",")));
  for (const name of ["drawArrays", "drawElements"])
    wrap(name, (gl) => {
      if (window.Module && window.Module.bvReady) return;
      const s = state(gl);
      const alpha = gl.getParameter(gl.ALPHA_BITS) > 0 ? "with alpha" : "without alpha";
      // Whether the canvas can be seen while the start draws on it.
      const shown = getComputedStyle(gl.canvas).visibility !== "hidden";
      window.bvDraws.push({ at: performance.now(), kind: `${s.program}, ${s.blend ? "blended " + s.func : "opaque"}, ${alpha}`,
        onCanvas: gl.getParameter(gl.FRAMEBUFFER_BINDING) === null, shown });
    });
  // Each shader compiled and program linked (a wait for the GPU process
  // when the renderer asks how it went), with its time.
  window.bvShaderWork = [];
  wrap("compileShader", () => window.bvShaderWork.push({ at: performance.now(), what: "compile" }));
  wrap("linkProgram", () => window.bvShaderWork.push({ at: performance.now(), what: "link" }));
}

// The pixel size of a PNG, from its header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString(), "PNG", "not a PNG");
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

function get(url) {
  return new Promise((resolve, reject) => {
    http
      .get(url, (res) => {
        const parts = [];
        res.on("data", (c) => parts.push(c));
        res.on("end", () => resolve({ status: res.statusCode, type: res.headers["content-type"], body: Buffer.concat(parts) }));
      })
      .on("error", reject);
  });
}

// What the test is doing, for a failure's context.
const started = Date.now();
function step(what) {
  console.log(`phone test, ${((Date.now() - started) / 1000).toFixed(1)} s: ${what}`);
}

async function main() {
  let site = await servePage(siteDir, 8000);
  const promo = await servePromotion(80);
  const chrome = await launch(chromium, null, PHONE_ARGS);
  const messages = [];
  const failures = [];
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bv-phone-"));
  try {
    const page = await chrome.browser.newPage();
    await emulatePhone(page, VIEW);
    page.on("console", (m) => messages.push({ type: m.type(), text: m.text() }));
    page.on("pageerror", (e) => failures.push(String(e)));
    await page.evaluateOnNewDocument(soundMeter);
    await page.evaluateOnNewDocument(turnMeter);
    await page.evaluateOnNewDocument(refreshMeter);
    await page.evaluateOnNewDocument(drawMeter);
    const cdp = await page.createCDPSession();
    const audioStates = [];
    cdp.on("WebAudio.contextCreated", (e) => audioStates.push(e.context.contextState));
    cdp.on("WebAudio.contextChanged", (e) => audioStates.push(e.context.contextState));
    await cdp.send("WebAudio.enable");
    const state = () => peekState(cdp);
    const scene = async () => (await state())?.scene;
    const box = letterbox(VIEW.width, VIEW.height);
    const [playX, playY] = box.toPage(320, 399); // Play, on the title and game-over screens
    const corner = [box.ox + 4, box.oy + 4]; // inside the design, in points
    const lilacAt = async () => {
      const shot = await screenshot(page);
      const k = shot.width / VIEW.width; // pixels a point
      return near(shot(corner[0] * k, corner[1] * k), LILAC);
    };

    // ---- the title screen, no gesture yet: no sound --------------------------
    step("the title screen, no gesture yet: no sound");
    await page.goto(site.url);
    await waitUntil("the title screen", async () => (await scene()) === "TitleScene", 60000);
    // The start comes in slices, and the page has its turn between each two.
    const slices = await peek(cdp, "Module.bvSlices");
    const turns = await peek(cdp, "window.bvTurns");
    const names = slices.map((x) => x.name);
    for (const want of ["renderer", "storage", "settings", "pictures", "fonts", "layouts", "title"])
      assert.ok(names.includes(want), `no slice "${want}": ${names}`);
    // The pictures come a few at a time, and before the title that shows them.
    assert.ok(names.filter((n) => n === "pictures").length > 1, `the pictures in one slice: ${names}`);
    assert.ok(names.lastIndexOf("pictures") < names.indexOf("title"), `pictures after the title: ${names}`);
    for (let i = 1; i < slices.length; ++i)
      // (the page's clock is coarse: a turn may carry a slice's end or start time)
      assert.ok(turns.some((t) => t > slices[i - 1].start && t >= slices[i - 1].end && t <= slices[i].start),
        `no turn of the page between the start's "${names[i - 1]}" and "${names[i]}"`);
    // The first frame draws nothing of a kind the start has not drawn
    // before it (in its own slices), so the GPU's code for it is made.
    const draws = await peek(cdp, "window.bvDraws");
    const startEnd = slices.at(-1).end;
    const drawnBefore = new Set(draws.filter((d) => d.at <= startEnd).map((d) => d.kind));
    const firstFrame = draws.filter((d) => d.at > startEnd);
    assert.ok(firstFrame.length > 0, "no draw after the start's slices: the first frame was not seen");
    for (const d of firstFrame)
      assert.ok(drawnBefore.has(d.kind), `the first frame draws (${d.kind}), which the start never drew; it drew: ${[...drawnBefore].join("; ")}`);
    // Nor does it compile a shader: the start's draws made every program
    // the first frame uses.
    const shaderWork = await peek(cdp, "window.bvShaderWork");
    assert.ok(shaderWork.some((w) => w.at <= startEnd), "no shader compiled in the start's slices");
    const late = shaderWork.filter((w) => w.at > startEnd);
    assert.deepEqual(late, [], `the first frame compiles or links ${late.length} shader(s) or program(s) the start did not`);
    // The start draws on the canvas itself too, out of sight: the canvas
    // shows from the first frame on.
    const startDraws = draws.filter((d) => d.at <= startEnd);
    assert.ok(startDraws.some((d) => d.onCanvas), "the start never draws on the canvas itself");
    assert.deepEqual(startDraws.filter((d) => d.shown), [], "the canvas can be seen while the start draws on it");
    assert.equal(await peek(cdp, "getComputedStyle(Module.canvas).visibility"), "visible", "the canvas is hidden after the first frame");
    // The page makes its sound at the first gesture, not before.
    assert.equal(await peek(cdp, "Module.bvAudioContext() === null"), true, "a sound context before any gesture");
    assert.deepEqual(audioStates, [], "a sound context before any gesture");
    assert.equal(await peek(cdp, "navigator.userActivation.hasBeenActive"), false, "the test itself gave an activation");

    // ---- a still title: a frame is drawn and presented only while
    // something moves (the buttons' shake: about a quarter of every 3 s),
    // and the picture stays between; while nothing moves the page neither
    // asks the browser for its display refreshes nor wakes at each one.
    step("a still title: presents only while something moves, and sleeps between");
    const still0 = await state();
    const asked0 = await peek(cdp, "window.bvRefreshesAsked");
    const timers0 = await peek(cdp, "window.bvTimersSet");
    await peek(cdp, "window.bvTasks = [], window.bvCountRefreshes(), true");
    const wall0 = Date.now();
    await sleep(6000);
    const still1 = await state();
    const asked = (await peek(cdp, "window.bvRefreshesAsked")) - asked0;
    const timers = (await peek(cdp, "window.bvTimersSet")) - timers0;
    const refreshes = await peek(cdp, "window.bvRefreshes");
    const tasks = await peek(cdp, "window.bvTasks");
    const secs = (Date.now() - wall0) / 1000;
    await peek(cdp, "window.bvTasks = null, window.bvRefreshes = null, true");
    const ran = still1.frames - still0.frames;
    const shown = still1.presents - still0.presents;
    console.log(`  ${refreshes} display refreshes in ${secs.toFixed(1)} s: ${shown} presents, ${asked} refreshes asked, ${timers} timers`);
    assert.ok(ran >= 60, `only ${ran} frames ran in 6 s`);
    assert.ok(refreshes >= 30 * secs, `only ${refreshes} display refreshes in ${secs} s`);
    assert.ok(shown > 0, "the title's shake was never presented");
    assert.ok(shown <= refreshes / 2, `the still title presented ${shown} frames in ${refreshes} display refreshes`);
    assert.ok(asked <= refreshes / 2, `the still title asked for ${asked} of ${refreshes} display refreshes`);
    assert.ok(asked + timers <= refreshes / 2,
      `the still title ran ${asked} refreshes' and ${timers} timers' tasks in ${refreshes} display refreshes`);
    // Between two shakes: the stretches of at least a second between two
    // tasks that drew, and the tasks in each against the refreshes in it.
    const hz = refreshes / secs;
    const stretches = [];
    let from = null, inside = 0;
    for (const [at, drew] of tasks) {
      if (!drew) {
        inside += 1;
        continue;
      }
      if (from !== null && at - from >= 1000) stretches.push({ ms: at - from, tasks: inside });
      from = at;
      inside = 0;
    }
    assert.ok(stretches.length > 0, `no still stretch of a second between the shakes: ${JSON.stringify(tasks.slice(0, 200))}`);
    for (const st of stretches)
      assert.ok(st.tasks <= (st.ms / 1000) * hz / 5,
        `${st.tasks} tasks in a still stretch of ${st.ms.toFixed(0)} ms (${((st.ms / 1000) * hz).toFixed(0)} display refreshes)`);
    assert.ok(await lilacAt(), "the title's picture is gone between presents");

    // ---- installable: no installability errors, the manifest's icons load ----
    step("installable: no installability errors, the manifest\u2019s icons load");
    const installErrors = await waitUntil("no installability errors", async () => {
      const r = await cdp.send("Page.getInstallabilityErrors");
      return r.installabilityErrors.length === 0 ? [] : null;
    }, 20000, 500).catch(async () => (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors);
    assert.deepEqual(installErrors.map((e) => e.errorId), [], "installability errors");
    const manifest = JSON.parse((await cdp.send("Page.getAppManifest")).data);
    assert.equal(manifest.orientation, "portrait");
    assert.ok(["fullscreen", "standalone"].includes(manifest.display), `display ${manifest.display}`);
    const sizes = new Set();
    for (const icon of manifest.icons) {
      const r = await get(new URL(icon.src, site.url).href);
      assert.equal(r.status, 200, `icon ${icon.src}`);
      assert.equal(r.type, "image/png", `icon ${icon.src}`);
      assert.equal(pngSize(r.body), icon.sizes, `icon ${icon.src} is not of its stated size`);
      sizes.add(`${icon.sizes} ${icon.purpose || "any"}`);
    }
    for (const want of ["192x192 any", "512x512 any", "512x512 maskable"]) assert.ok(sizes.has(want), `no ${want} icon`);
    for (const file of ["favicon.ico", "apple-touch-icon.png"])
      assert.equal((await get(site.url + file)).status, 200, file);

    // ---- the first tap: Play, and its click is heard -------------------------
    step("the first tap: Play, and its click is heard");
    await press(page, playX, playY);
    await waitUntil("the round", async () => (await scene()) === "MainScene", 5000);
    await waitUntil("the sound running", async () => audioStates.at(-1) === "running", 3000);
    await waitUntil("Play's click heard", () => peek(cdp, "window.bvHeard > 0"), 2000);
    // A round moves at every frame: every one of them is presented.
    const round0 = await state();
    await sleep(1000);
    const round1 = await state();
    assert.ok(round1.presents - round0.presents >= 0.9 * (round1.frames - round0.frames),
      `a round presented ${round1.presents - round0.presents} of ${round1.frames - round0.frames} frames`);

    // ---- hidden for 5 s: no frame, the round waits, the sound too ------------
    step("hidden for 5 s: no frame, the round waits, the sound too");
    const other = await chrome.browser.newPage();
    await other.bringToFront();
    await waitUntil("the page hidden", () => peek(cdp, "document.visibilityState === 'hidden'"), 5000);
    const hidden = await state();
    await sleep(5000);
    const stillHidden = await state();
    assert.equal(stillHidden.frames, hidden.frames, "frames ran while the page was hidden");
    assert.equal(await peek(cdp, "Module.bvAudioContext().state"), "suspended", "the sound played on while hidden");
    await other.close();
    await page.bringToFront();
    await waitUntil("frames again", async () => (await state()).frames > hidden.frames + 2, 5000);
    const back = await state();
    assert.equal(back.scene, "MainScene", "the round ended while the page was hidden");
    // The first frame back steps one frame interval, not the 5 s away (a
    // second would be a stall of this machine, far from either).
    assert.ok(back.longestStep < 1, `a frame after the return stepped ${back.longestStep} s`);
    assert.ok(Number(back.labels[0]) <= Number(hidden.labels[0]) + 1,
      `the score went on while hidden: ${hidden.labels[0]} then ${back.labels[0]}`);
    await waitUntil("the sound back", () => peek(cdp, "Module.bvAudioContext().state === 'running'"), 3000);

    // ---- frozen for 5 s, as a phone freezes a page in the background ---------
    step("frozen for 5 s, as a phone freezes a page in the background");
    // (the browser freezes only a hidden page: another tab comes to the front
    // first, and the page is shown again after the thaw).
    await peek(cdp, `window.bvLifecycle = [];
      document.addEventListener("freeze", () => bvLifecycle.push("freeze"));
      document.addEventListener("resume", () => bvLifecycle.push("resume")), true`);
    const beforeFreeze = await state();
    const tab = await chrome.browser.newPage();
    await tab.bringToFront();
    await waitUntil("the page hidden again", () => peek(cdp, "document.visibilityState === 'hidden'"), 5000);
    await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
    await sleep(5000);
    await cdp.send("Page.setWebLifecycleState", { state: "active" });
    await tab.close();
    await page.bringToFront();
    await waitUntil("the page shown again", () => peek(cdp, "document.visibilityState === 'visible'"), 5000);
    await waitUntil("frames after the thaw", async () => (await state()).frames > beforeFreeze.frames + 2, 5000);
    const thawed = await state();
    assert.equal(await peek(cdp, "bvLifecycle.join(' ')"), "freeze resume", "the page was not frozen and thawed");
    assert.equal(thawed.scene, "MainScene", "the round ended over the freeze");
    assert.ok(thawed.longestStep < 1, `a frame after the thaw stepped ${thawed.longestStep} s`);
    assert.ok(Number(thawed.labels[0]) <= Number(beforeFreeze.labels[0]) + 1,
      `the score jumped over the freeze: ${beforeFreeze.labels[0]} then ${thawed.labels[0]}`);

    // ---- the round ends, and its game over is stored ---------------------------
    // (Play is not pressed again here: under load, headless Chromium may
    // leave a touch on the game-over screen unanswered, and every later input
    // then waits behind it.)
    step("the round ends, and its game over is stored");
    await waitUntil("the game over", async () => (await state()).retryNum === 1, 60000, 200);
    await waitUntil("the game-over screen", async () => (await scene()) === "GameOverScene", 10000);
    await waitUntil("the settings stored", () => peek(cdp, "Module.bvStorageSettled()"), 10000);

    // ---- offline: the server stops, a reload starts the game and keeps the settings
    step("offline: the server stops, a reload starts the game and keeps the settings");
    const build1 = await peek(cdp, "Module.bvBuild");
    await waitUntil("the offline copy", () =>
      peek(cdp, `Promise.race([new Promise((r) => setTimeout(() => r(false), 1000)),
        navigator.serviceWorker.ready.then(async (r) => {
          const cache = await caches.open("bv-" + Module.bvBuild);
          return !!r.active && (await cache.keys()).length >= 7 && !!navigator.serviceWorker.controller;
        })])`), 20000, 250);
    await site.close();
    await page.reload();
    await waitUntil("the title screen offline", async () => (await scene()) === "TitleScene", 30000);
    assert.equal((await state()).retryNum, 1, "the count of game overs was lost offline");
    assert.equal(await peek(cdp, "Module.bvBuild"), build1);

    // ---- a lost WebGL context: the title screen's lilac comes back -----------
    step("a lost WebGL context: the title screen\u2019s lilac comes back");
    await waitUntil("the title drawn", lilacAt, 5000, 100);
    const renderers = (await state()).renderers;
    await peek(cdp, "window.bvLose = (Module.ctx || Module.canvas.getContext('webgl')).getExtension('WEBGL_lose_context'); bvLose.loseContext(); true");
    await waitUntil("the context lost", () => peek(cdp, "Module.ctx ? Module.ctx.isContextLost() : true"), 3000);
    await sleep(300);
    await peek(cdp, "bvLose.restoreContext(), true");
    await waitUntil("the lilac back", lilacAt, 10000, 50);
    assert.equal((await state()).renderers, renderers + 1, "the renderer was not made anew");

    // ---- held sideways: the hint beside the game; upright: none --------------
    step("held sideways: the hint beside the game; upright: none");
    const hint = () => peek(cdp, "getComputedStyle(document.getElementById('rotate')).display !== 'none'");
    assert.equal(await hint(), false, "the rotate hint shows on an upright phone");
    await page.setViewport({ ...VIEW, width: VIEW.height, height: VIEW.width });
    await waitUntil("the rotate hint", hint, 3000);
    await page.setViewport(VIEW);
    await waitUntil("no rotate hint", async () => !(await hint()), 3000);

    // ---- a second build, served after the first, is the one the next load runs ---
    step("a second build, served after the first, is the one the next load runs, offline too");
    const site2Dir = path.join(work, "site2");
    execFileSync("node", [path.join(here, "../../backends/web/finish.mjs"), path.resolve(buildDir), site2Dir, "second"]);
    const build2 = fs.readFileSync(path.join(site2Dir, "index.html"), "utf8").match(/bvBuild: "([0-9a-f]+)"/)[1];
    assert.notEqual(build2, build1);
    site = await servePage(site2Dir, 8000);
    // The page looks for a new worker when it comes back into view: the new
    // build's files are fetched with no reload.
    const away = await chrome.browser.newPage();
    await away.bringToFront();
    await waitUntil("the page hidden for the deploy", () => peek(cdp, "document.visibilityState === 'hidden'"), 5000);
    await away.close();
    await page.bringToFront();
    await waitUntil("the second build's offline copy, fetched while the first build runs", () =>
      peek(cdp, `caches.keys().then((k) => JSON.stringify(k.filter((n) => n.startsWith("bv-"))))`).then(
        (k) => k === JSON.stringify(["bv-" + build2])), 20000, 250);
    assert.equal(await peek(cdp, "Module.bvBuild"), build1, "the page was reloaded");
    // Offline now: the next start runs the second build.
    await site.close();
    await page.reload();
    await waitUntil("the title screen of the second build, offline", async () => (await scene()) === "TitleScene", 30000);
    assert.equal(await peek(cdp, "Module.bvBuild"), build2, "the offline start ran the first build");
    assert.equal((await state()).retryNum, 1, "the settings were lost with the new build");
    site = await servePage(site2Dir, 8000);

    // ---- a clean console -----------------------------------------------------
    step("a clean console");
    const ours = messages.filter((m) => (m.type === "error" || m.type === "warn" || m.type === "warning") &&
      !NOT_OURS.some((re) => re.test(m.text)));
    assert.deepEqual(ours.map((m) => `${m.type}: ${m.text}`), [], "the page wrote errors or warnings");
    assert.deepEqual(failures, [], "the page's script failed");
    console.log("phone test passed");
  } catch (e) {
    console.error("FAIL: " + e.message);
    if (!(e instanceof assert.AssertionError)) console.error(e.stack);
    console.error("  console of the page:\n" + messages.map((m) => `    ${m.type}: ${m.text}`).join("\n"));
    process.exitCode = 1;
  } finally {
    await chrome.close();
    await site.close();
    promo.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

await main();
