// Links and Share in the page as a phone's browser allows them: a tab or the
// share sheet opens only inside the user activation that a touch gives at
// its end, while the game's buttons act at touch-down. Each button is held
// as a person holds it (400 ms), the browser's window.open, navigator.share
// and download are stood in for by recorders that note whether the page had
// an activation at the moment of the call, and nothing reads the page with a
// gesture of its own (puppeteer's evaluate would grant one).
//   node gesture_test.mjs BUILD_WEB_DIR CHROMIUM
// Runs in a network namespace of its own (run.sh).
import assert from "node:assert/strict";
import path from "node:path";
import { PHONE, PHONE_ARGS, emulatePhone, launch, letterbox, peek, peekState, press, servePage, servePromotion, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const siteDir = path.resolve(buildDir, "site");
const VIEW = { ...PHONE, deviceScaleFactor: 1 };
const HOLD_MS = 400;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The browser's side, recorded. canShare says yes while window.bvCanShare
// is true; share answers as the player's cancel does.
function recorders() {
  window.bvCalls = [];
  window.bvCanShare = true;
  const active = () => navigator.userActivation.isActive;
  window.open = function (url) {
    window.bvCalls.push({ kind: "open", url: String(url), active: active() });
    return null;
  };
  Object.defineProperty(Navigator.prototype, "canShare", {
    configurable: true,
    value: (data) => window.bvCanShare && !!data && Array.isArray(data.files),
  });
  Object.defineProperty(Navigator.prototype, "share", {
    configurable: true,
    value: (data) => {
      const file = data && data.files ? data.files[0] : null;
      const call = { kind: "share", active: active(), name: file?.name, type: file?.type, size: file?.size, head: null };
      window.bvCalls.push(call);
      if (file) file.arrayBuffer().then((b) => (call.head = Array.from(new Uint8Array(b).subarray(0, 8))));
      return Promise.reject(new DOMException("Share canceled", "AbortError"));
    },
  });
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.download) return click.call(this);
    window.bvCalls.push({ kind: "download", name: this.download, href: this.href, active: active() });
  };
}

async function main() {
  const site = await servePage(siteDir, 8000);
  const promo = await servePromotion(80);
  const chrome = await launch(chromium, null, PHONE_ARGS);
  const messages = [];
  try {
    const page = await chrome.browser.newPage();
    await emulatePhone(page, VIEW);
    page.on("console", (m) => messages.push({ type: m.type(), text: m.text() }));
    page.on("pageerror", (e) => messages.push({ type: "error", text: String(e) }));
    await page.evaluateOnNewDocument(recorders);
    const cdp = await page.createCDPSession();
    const scene = async () => (await peekState(cdp))?.scene;
    const calls = () => peek(cdp, "JSON.stringify(window.bvCalls)").then(JSON.parse);
    const box = letterbox(VIEW.width, VIEW.height);
    const at = (x, y) => box.toPage(x, y);
    const open = async () => {
      await cdp.send("Page.navigate", { url: site.url });
      await waitUntil("the title screen", async () => (await scene().catch(() => null)) === "TitleScene", 60000);
      assert.equal(await peek(cdp, "navigator.userActivation.hasBeenActive"), false, "the test gave an activation");
    };
    // A hold of the button at (x, y): what was called while it was down
    // (the game has seen the touch by then), and what after its end.
    const hold = async (x, y) => {
      const before = (await calls()).length;
      await page.touchscreen.touchStart(...at(x, y));
      await sleep(HOLD_MS);
      const during = (await calls()).slice(before);
      await page.touchscreen.touchEnd();
      await sleep(300);
      return { during, after: (await calls()).slice(before) };
    };

    // ---- the links: Rate and More games --------------------------------------
    // Each on a visit of its own: an activation lasts a few seconds after
    // the touch that gave it, and the recorders do not use it up as the
    // browser's own calls do.
    for (const [what, x, y] of [["More games", 320, 164], ["Rate", 90, 399]]) {
      await open();
      const { during, after } = await hold(x, y);
      assert.deepEqual(during, [], `${what}: a tab was opened while the touch was down`);
      assert.equal(after.length, 1, `${what}: ${after.length} calls after the touch: ${JSON.stringify(after)}`);
      assert.equal(after[0].kind, "open", `${what}: ${JSON.stringify(after[0])}`);
      assert.match(after[0].url, /^https?:\/\//, `${what}: ${after[0].url}`);
      assert.equal(after[0].active, true, `${what}: the tab was opened outside the touch's activation`);
    }

    // ---- a touch the browser takes back opens nothing, then or later ----------
    await open();
    {
      const before = (await calls()).length;
      const [x, y] = at(320, 164);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      await sleep(HOLD_MS);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
      await sleep(200);
      await press(page, ...at(320, 814)); // the title picture, no button
      await sleep(300);
      assert.deepEqual((await calls()).slice(before), [], "a cancelled touch's link opened at a later touch");
    }

    // ---- a round leaves its snapshot ---------------------------------------------
    await open();
    await press(page, ...at(320, 399));
    await waitUntil("the round", async () => (await scene()) === "MainScene", 5000);
    await waitUntil("the game-over screen", async () => (await scene()) === "GameOverScene", 30000, 200);
    await waitUntil("the snapshot stored", () => peek(cdp, "Module.bvStorageSettled()"), 10000);

    // ---- Share, on a new visit's title screen: the snapshot to the share sheet ---
    await open();
    {
      const { during, after } = await hold(470, 164);
      assert.deepEqual(during, [], "Share: called while the touch was down");
      assert.equal(after.length, 1, `Share: ${JSON.stringify(after)}`);
      const [call] = after;
      assert.equal(call.kind, "share", JSON.stringify(call));
      assert.equal(call.active, true, "Share: the share sheet was called outside the touch's activation");
      assert.equal(call.type, "image/png");
      assert.match(call.name, /\.png$/);
      assert.ok(call.size > 1000, `Share: a file of ${call.size} bytes`);
      assert.deepEqual(call.head, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "Share: the file is not a PNG");
    }

    // ---- where the browser cannot share files: a download ------------------------
    await open();
    await peek(cdp, "window.bvCanShare = false");
    {
      const { during, after } = await hold(470, 164);
      assert.deepEqual(during, [], "Share: a download started while the touch was down");
      assert.equal(after.length, 1, `Share: ${JSON.stringify(after)}`);
      const [call] = after;
      assert.equal(call.kind, "download", JSON.stringify(call));
      assert.equal(call.active, true, "Share: the download started outside the touch's activation");
      assert.match(call.name, /\.png$/);
      assert.match(call.href, /^blob:/);
    }

    // The player's cancel is not an error. (The browser's note on the
    // cancelled touch is about SDL's touch handler, which cancels every touch
    // event it gets, this one too.)
    const ours = messages.filter((m) => (m.type === "error" || m.type === "warn" || m.type === "warning") &&
      !/GL Driver Message|Down file list is null|Ignored attempt to cancel a touchcancel event/.test(m.text));
    assert.deepEqual(ours.map((m) => `${m.type}: ${m.text}`), [], "the page wrote errors or warnings");
    console.log("gesture test passed");
  } catch (e) {
    console.error("FAIL: " + e.message);
    if (!(e instanceof assert.AssertionError)) console.error(e.stack);
    console.error("  console of the page:\n" + messages.map((m) => `    ${m.type}: ${m.text}`).join("\n"));
    process.exitCode = 1;
  } finally {
    await chrome.close();
    await site.close();
    promo.close();
  }
}

await main();
