// The web build in headless Chromium: the title screen, a round played with
// the mouse, the game over kept in the browser's storage across a reload,
// the promotion client's requests through the browser's fetch, the keys and
// a finger.
//   node browser_test.mjs BUILD_WEB_DIR CHROMIUM
// Runs in a network namespace of its own (run.sh): the stand-in promotion
// server takes port 80 of 127.0.0.1, where the default build sends them.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { gameState, launch, letterbox, screenshot, servePage, servePromotion, storedFile, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const LILAC = [175, 169, 219]; // title and game-over backgrounds
const PLAY_BG = [211, 210, 232]; // the round's background
const BLACK = [0, 0, 0];
const VIEW = { width: 600, height: 800 }; // wider than the design: bars left and right

function signingText() {
  const cache = fs.readFileSync(path.join(buildDir, "CMakeCache.txt"), "utf8");
  const m = cache.match(/^BV_PROMO_SIGNING_TEXT:STRING=(.*)$/m);
  assert.ok(m, "no BV_PROMO_SIGNING_TEXT in the build's cache");
  return m[1];
}

const near = (got, want, tol = 3) => got.every((v, i) => Math.abs(v - want[i]) <= tol);
const show = (c) => `rgb(${c.join(",")})`;

async function waitColour(page, x, y, want, what, timeoutMs = 20000) {
  let seen;
  try {
    await waitUntil(what, async () => near((seen = (await screenshot(page))(x, y)), want), timeoutMs, 100);
  } catch (e) {
    throw new Error(`${what}: expected ${show(want)} at (${x}, ${y}), saw ${seen && show(seen)}`);
  }
}

// The ball's height on the page: the middle of the run of pixels on its
// column that are neither background nor dark (obstacles, bars).
function ballY(shot, x, top, bottom) {
  const ys = [];
  for (let y = Math.ceil(top); y < bottom; ++y) {
    const c = shot(x, y);
    if (near(c, PLAY_BG, 12) || (c[0] < 90 && c[1] < 90 && c[2] < 90)) continue;
    if (c[0] > c[1] + 40) ys.push(y); // the ball is pink: red well above green
  }
  return ys.length ? (ys[0] + ys[ys.length - 1]) / 2 : null;
}

async function main() {
  const site = await servePage(path.resolve(buildDir, "site"), 8000);
  const promo = await servePromotion(80);
  const chrome = await launch(chromium, VIEW);
  const consoleLines = [];
  const failures = [];
  try {
    const page = await chrome.browser.newPage();
    page.on("console", (m) => consoleLines.push(m.text()));
    page.on("pageerror", (e) => failures.push(String(e)));
    const box = letterbox(VIEW.width, VIEW.height);
    const inside = [Math.round(box.ox + 5), 5]; // the design's top-left corner
    const ready = async () => {
      await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
    };

    // ---- first launch: the title screen, letterboxed ------------------------------
    await page.goto(site.url);
    await ready();
    await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene");
    await waitColour(page, ...inside, LILAC, "title screen");
    const title = await screenshot(page);
    assert.ok(near(title(5, VIEW.height / 2), BLACK), `left bar is ${show(title(5, 400))}`);
    assert.ok(near(title(VIEW.width - 5, VIEW.height / 2), BLACK), `right bar is ${show(title(595, 400))}`);

    // ---- Play starts a round; sound is on after that first touch -----------------
    const [px, py] = box.toPage(320, 399);
    await page.mouse.click(px, py);
    await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene");
    await waitColour(page, ...inside, PLAY_BG, "the round", 5000);
    const audio = await page.evaluate(() => (Module.bvAudioContext() ? Module.bvAudioContext().state : "none"));
    assert.equal(audio, "running", "the sound did not start after the first touch");

    // ---- holding the mouse lifts the ball ----------------------------------------
    const [bx] = box.toPage(640 * 3 / 8, 0);
    await page.mouse.move(px, box.toPage(0, 200)[1]);
    await page.mouse.down();
    const heights = [];
    // A few screenshots while held (each takes a good part of a second's
    // tenth): the ball may still sink at first, then it must climb.
    for (let i = 0; i < 5; ++i) {
      const y = ballY(await screenshot(page), Math.round(bx), box.oy, box.oy + box.height);
      if (y !== null) heights.push(y);
    }
    await page.mouse.up();
    assert.ok(heights.length >= 2, `the ball was not found on its column (${heights.length} sightings)`);
    const climbed = heights.some((h, i) => heights.slice(i + 1).some((later) => later < h - 10));
    assert.ok(climbed, `the ball did not rise while held: heights ${heights.map(Math.round).join(", ")}`);

    // ---- let go: the ball falls, the crash leads to the game-over screen ---------
    await waitUntil("the game-over screen", async () => (await gameState(page)).scene === "GameOverScene", 30000);
    await waitColour(page, ...inside, LILAC, "game-over screen", 5000);
    await waitUntil("the game over stored", () =>
      page.evaluate(() => Module.bvState().retryNum === 1 && Module.bvStorageSettled()));
    assert.equal(promo.state.requests.filter((r) => r.form.get("reqestId") === "1001").length, 0,
      "the first launch asked for the promotion list");

    // ---- second launch: settings kept, the promotion list fetched and read -------
    // One sister game in the list: its picture is fetched and kept in the
    // browser's storage.
    const picture = fs.readFileSync(new URL("../../res/UI/pinfenBg.png", import.meta.url));
    promo.state.pictures["/pictures/promo.png"] = picture;
    promo.state.list = [{ appName: "org.example.ka", imgName: "/promo/promo.png",
      downFileLink: "http://127.0.0.1/pictures/promo.png", link_android: "https://play.example.org/ka",
      link_ios: "https://apps.example.org/ka" }];
    await page.reload();
    await ready();
    const after = await gameState(page);
    assert.equal(after.retryNum, 1, "the count of game overs was lost across the reload");
    const list = await waitUntil("the promotion list request", () =>
      promo.state.requests.find((r) => r.form.get("reqestId") === "1001"));
    assert.equal(list.method, "POST");
    assert.equal(list.path, "/tessaly/Network.php");
    assert.match(list.type, /^application\/x-www-form-urlencoded/);
    const sig = crypto.createHash("md5").update("1001" + signingText()).digest("hex");
    assert.equal(list.form.get("sig"), sig, "the list request's signature");
    assert.ok(list.form.has("phonemodel"), `no phonemodel in ${list.body}`);
    await waitUntil("the list answer read", () => consoleLines.some((l) => l.includes('"msg" = [{')));
    const download = await waitUntil("the picture's download", () =>
      promo.state.requests.find((r) => r.path === "/pictures/promo.png"));
    assert.equal(download.method, "GET");
    assert.equal(download.form.get("filename"), "promo_en.png");
    const kept = await waitUntil("the picture in the browser's storage", () => storedFile(page, "/bv/promo_en.png"));
    assert.deepEqual(kept, Array.from(picture.subarray(0, 16)).concat([picture.length]), "the stored picture");
    // The promotion overlay hides the ads: a native call, which the browser
    // does not have, reported as unavailable.
    await waitUntil("the native call reported", () => consoleLines.some((l) => l.includes("native call unavailable: ")));

    // ---- a server that sends no CORS headers is one that did not answer ----------
    promo.state.cors = false;
    const before = promo.state.requests.length;
    const readLists = () => consoleLines.filter((l) => l.includes('"msg" = [{')).length;
    const readBefore = readLists();
    await page.reload();
    await ready();
    await waitUntil("the list asked for again", () =>
      promo.state.requests.slice(before).some((r) => r.form.get("reqestId") === "1001"));
    await waitUntil("the failed request logged", () => consoleLines.some((l) => l.includes("发起请求失败：7,")));
    assert.equal(readLists(), readBefore, "an answer without CORS headers was read");

    // ---- the transfers' limits: too big, no answer, a stalled body --------------
    promo.state.cors = true;
    const P = "http://127.0.0.1/";
    const cases = [
      // [what, url, connect ms, stall ms, max body bytes, max header bytes, state, curl code, bytes]
      ["an answer within the limit", P + "bytes?n=4096", 2000, 2000, 4096, 65536, 1, 0, 4096],
      ["a declared length over the limit", P + "bytes?n=4097", 2000, 2000, 4096, 65536, 2, 63, 0],
      ["an undeclared body within the limit", P + "chunked?n=4096", 2000, 2000, 4096, 65536, 1, 0, 4096],
      ["an undeclared body over the limit", P + "chunked?n=4097", 2000, 2000, 4096, 65536, 2, 23, 0],
      ["headers over the limit", P + "headers?n=2000", 2000, 2000, 4096, 1024, 2, 23, 0],
      ["a server that never answers", P + "silent", 300, 2000, 4096, 65536, 2, 28, 0],
      ["a body that stops coming", P + "stalls", 2000, 300, 4096, 65536, 2, 28, 0],
      ["a refused connection", "http://127.0.0.1:8001/", 2000, 2000, 4096, 65536, 2, 7, 0],
    ];
    for (const [what, url, connectMs, stallMs, maxBytes, maxHeaders, state, code, bytes] of cases) {
      const got = await page.evaluate(async (args) => {
        const id = Module.bvHttp.start(false, ...args);
        const t = Module.bvHttp.live[id];
        const end = Date.now() + 8000;
        while (t.state === 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
        const out = { state: t.state, code: t.code, bytes: t.chunks.reduce((n, c) => n + c.length, 0) };
        Module.bvHttp.forget(id);
        return out;
      }, [url, "", connectMs, stallMs, maxBytes, maxHeaders]);
      assert.deepEqual([got.state, got.code, got.bytes], [state, code, bytes], what);
    }

    // ---- the keyboard: Space shows the focus and presses, the arrows walk ---------
    {
      const keysContext = await chrome.browser.createBrowserContext();
      const keys = await keysContext.newPage();
      await keys.setViewport(VIEW);
      keys.on("console", (m) => consoleLines.push(m.text()));
      keys.on("pageerror", (e) => failures.push(String(e)));
      await keys.goto(site.url);
      await keys.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
      await waitUntil("the title screen for the keys", async () => (await gameState(keys)).scene === "TitleScene");
      // Space shows the focus on Play, the right arrow takes it to Sound, and
      // Space there turns the sound off: no round yet.
      for (const key of ["Space", "ArrowRight", "Space"]) {
        await keys.keyboard.press(key);
        await new Promise((r) => setTimeout(r, 150));
      }
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await gameState(keys)).scene, "TitleScene", "Space pressed Play although the arrow moved on");
      // The left arrow back to Play, and Space starts the round.
      for (const key of ["ArrowLeft", "Space"]) {
        await keys.keyboard.press(key);
        await new Promise((r) => setTimeout(r, 150));
      }
      await waitUntil("a round started from the keyboard", async () => (await gameState(keys)).scene === "MainScene", 5000);
      await keysContext.close();
    }

    // ---- a browser that refuses the storage; a finger on a touch screen ----------
    const context = await chrome.browser.createBrowserContext();
    const phone = await context.newPage();
    await phone.setViewport({ ...VIEW, hasTouch: true, isMobile: true });
    const phoneLines = [];
    phone.on("console", (m) => phoneLines.push(m.text()));
    phone.on("pageerror", (e) => failures.push(String(e)));
    await phone.evaluateOnNewDocument(() => {
      Object.defineProperty(window, "indexedDB", { get() { throw new DOMException("refused", "SecurityError"); } });
    });
    await phone.goto(site.url);
    await phone.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
    await waitUntil("the title screen without storage", async () => (await gameState(phone)).scene === "TitleScene");
    assert.ok(phoneLines.some((l) => l.includes("settings: the browser refuses persistent storage")),
      "the fallback to memory was not logged");
    await phone.touchscreen.tap(px, py);
    await waitUntil("a round started by a finger", async () => (await gameState(phone)).scene === "MainScene", 5000);
    consoleLines.push(...phoneLines);
    await context.close();

    // ---- no error report, no script failure ----------------------------------------
    const reports = consoleLines.filter((l) => l.includes("ERROR: "));
    assert.deepEqual(reports, [], "the game wrote an error report");
    assert.deepEqual(failures, [], "the page's script failed");
    if (process.env.BV_WEB_VERBOSE) {
      console.log(`ball heights while held: ${heights.map(Math.round).join(", ")}`);
      console.log("console of the page:\n" + consoleLines.map((l) => "    " + l).join("\n"));
    }
    console.log("web test passed");
  } catch (e) {
    console.error("FAIL: " + e.message);
    console.error("  console of the page:\n" + consoleLines.map((l) => "    " + l).join("\n"));
    process.exitCode = 1;
  } finally {
    await chrome.close();
    site.server.close();
    promo.close();
  }
}

await main();
