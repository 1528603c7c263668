// Every button of every screen of the page, tapped as on a phone, each
// checked by what it does outside the game: a round on the screen, a link
// handed once to window.open (which the test takes in its place) from inside
// the tap's user activation, a setting in the SQLite file the page keeps in
// IndexedDB (read back with sqlite3), the picture handed to the Web Share
// sheet, the rating prompt or the promotion overlay answered.
//
// Each row is a fresh browser profile; where the screen needs it, the
// settings file is put into the page's storage before the game starts (the
// twentieth game over shows the rating prompt, a second start asks the
// stand-in promotion server).
//   node walk_page.mjs BUILD_WEB_DIR CHROMIUM [ROW-NAME-PART...]
// Runs in a network namespace of its own (run.sh), like browser_test.mjs.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import {
  emulatePhone,
  launch,
  letterbox,
  peek,
  peekState,
  PHONE,
  PHONE_ARGS,
  press,
  screenshot,
  servePage,
  servePromotion,
  waitUntil,
} from "./lib.mjs";

const [buildDir, chromium, ...only] = process.argv.slice(2);
const siteDir = path.resolve(buildDir, "site");
const res = new URL("../../res/", import.meta.url);
const VIEW = { ...PHONE, deviceScaleFactor: 1 };
const box = letterbox(VIEW.width, VIEW.height);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const near = (got, want, tol = 8) => got.every((v, i) => Math.abs(v - want[i]) <= tol);

const LILAC = [175, 169, 219];
const ROUND = [211, 210, 232];
const PROMPT_MASK = LILAC.map((c) => Math.round((c * 55) / 255));
const OVERLAY_DIM = LILAC.map((c) => Math.round((c * 75) / 255));
const STORE_LINK = "https://store.example.org/app/bv";
const MORE_GAMES_LINK = "https://store.example.org/developer/bv-maker";
const PROMOTED_LINK = "https://apps.example.org/promoted";

function pngSize(file) {
  const b = fs.readFileSync(new URL(file, res));
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// Button centres in design units, from the layout and the pictures.
const layout = JSON.parse(fs.readFileSync(new URL("UI/mainLy1.json", res)));
const at = (name) => layout.root.children.find((c) => c.name === name).position;
const MENU = {
  rate: at("Bt_KtPingFen01"),
  play: at("Bt_KtKaiShi01"),
  sound: at("Bt_KtShengYin_ON01"),
  leaderboard: at("Bt_KtPaiMing01"),
  more: at("Bt_KtGenDuo01"),
  share: at("Bt_KtFenXiang01"),
};
const [, panelH] = pngSize("UI/pinfenBg.png");
const answersY = 1136 / 2 + 100 - panelH / 2 + panelH * 0.17;
const PROMPT = { yes: [320 + 130, answersY], no: [320 - 130, answersY] };
const PROMO_W = 400, PROMO_H = 300;
const inset = 140 / 3;
const OVERLAY = {
  no: [320 - PROMO_W / 2 + inset, 568 - PROMO_H / 2 + inset],
  yes: [320 + PROMO_W / 2 - inset, 568 - PROMO_H / 2 + inset],
  picture: [320, 568 + 60],
};

// Taken in before the page's scripts: window.open and the Web Share sheet
// record their calls, and whether the page had the user's activation then.
function standIns() {
  window.bvWalk = { opened: [], shared: [] };
  window.open = function (url) {
    window.bvWalk.opened.push({ url: String(url), active: navigator.userActivation.isActive });
    return null;
  };
  const share = async (data) => {
    const files = (data && data.files) || [];
    window.bvWalk.shared.push({ active: navigator.userActivation.isActive, files: files.map((f) => f.type), text: data && data.text });
  };
  Object.defineProperty(navigator, "share", { configurable: true, value: share });
  Object.defineProperty(navigator, "canShare", { configurable: true, value: () => true });
}

// The settings file, made with sqlite3, as the page's storage keeps it.
function settingsFile(settings, dir) {
  const file = path.join(dir, `made-${Date.now()}-${Math.random()}.sqlite3`);
  const rows = Object.entries(settings).map(([k, v]) => `INSERT INTO settings VALUES ('${k}', ${v});`).join(" ");
  execFileSync("sqlite3", [file, `CREATE TABLE settings(key TEXT PRIMARY KEY, value); ${rows}`]);
  return fs.readFileSync(file).toString("base64");
}

// Writes the file into the page's IndexedDB as the page keeps its settings
// (one record that every tab shares), from a page of the same origin where
// the game does not run.
async function prepareStorage(page, url, base64) {
  await page.goto(url + "walk-no-such-page");
  await page.evaluate(
    (b64) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("bv-settings", 1);
        open.onupgradeneeded = () => {
          if (!open.result.objectStoreNames.contains("files")) open.result.createObjectStore("files");
        };
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
          const tx = db.transaction("files", "readwrite");
          tx.objectStore("files").put(bytes, "settings.sqlite3");
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    base64,
  );
}

class Row {
  constructor(context, page, cdp, dir) {
    Object.assign(this, { context, page, cdp, dir });
  }

  shot() {
    return screenshot(this.page, this.cdp);
  }

  state() {
    return peekState(this.cdp);
  }

  async scene(name, timeout = 30000) {
    await waitUntil(`the ${name}`, async () => (await this.state())?.scene === name, timeout);
  }

  async pixel(x, y) {
    const shot = await this.shot();
    const [px, py] = box.toPage(x, y);
    return shot(px, py);
  }

  async corner() {
    const shot = await this.shot();
    return shot(box.ox + 4, box.oy + 4);
  }

  async waitCorner(colour, what, timeout = 20000) {
    await waitUntil(what, async () => near(await this.corner(), colour), timeout, 100);
  }

  async tap([x, y]) {
    const [px, py] = box.toPage(x, y);
    await press(this.page, px, py);
  }

  // Read without granting the page an activation.
  walk() {
    return peek(this.cdp, "window.bvWalk");
  }

  async setting(key) {
    const b64 = await peek(
      this.cdp,
      `new Promise((resolve, reject) => {
        const open = indexedDB.open("bv-settings");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains("files")) { db.close(); return resolve(null); }
          const get = db.transaction("files").objectStore("files").get("settings.sqlite3");
          get.onsuccess = () => {
            const v = get.result;
            db.close();
            if (!v) return resolve(null);
            const b = new Uint8Array(v.buffer, v.byteOffset, v.length);
            let s = "";
            for (let i = 0; i < b.length; ++i) s += String.fromCharCode(b[i]);
            resolve(btoa(s));
          };
          get.onerror = () => reject(get.error);
        };
      })`,
    );
    if (!b64) return undefined;
    const file = path.join(this.dir, "read.sqlite3");
    fs.writeFileSync(file, Buffer.from(b64, "base64"));
    const out = execFileSync("sqlite3", [file, `SELECT value FROM settings WHERE key = '${key}'`]).toString().trim();
    return out === "" ? undefined : Number(out);
  }

  async waitSetting(key, value, timeout = 20000) {
    await waitUntil(`the stored ${key} = ${value}`, async () => (await this.setting(key)) === value, timeout, 200);
  }

  async menuAtRest() {
    await waitUntil("the menu at rest", async () => {
      const a = await this.shot();
      await sleep(150);
      const b = await this.shot();
      const points = Object.values(MENU).map(([x, y]) => box.toPage(x, y));
      const first = points.map(([x, y]) => a(x, y));
      const second = points.map(([x, y]) => b(x, y));
      return first.every((c, i) => near(c, second[i], 0)) && !first.some((c) => near(c, LILAC, 3));
    }, 30000, 100);
  }
}

// ---- the screens ---------------------------------------------------------------

async function title(row) {
  await row.scene("TitleScene", 60000);
  await row.menuAtRest();
}

async function toRound(row) {
  await title(row);
  await row.tap(MENU.play);
  await row.scene("MainScene");
  await row.waitCorner(ROUND, "the round's colour");
}

async function toGameOver(row) {
  await toRound(row);
  await row.scene("GameOverScene");
}

async function toMenuGameOver(row) {
  await toGameOver(row);
  await row.menuAtRest();
}

async function toPrompt(row) {
  await toGameOver(row);
  await row.waitCorner(PROMPT_MASK, "the rating prompt");
  await waitUntil("the prompt's answers", async () => !near(await row.pixel(...PROMPT.yes), PROMPT_MASK, 3));
}

async function toOverlay(row) {
  await row.scene("TitleScene", 60000);
  await row.waitCorner(OVERLAY_DIM, "the promotion overlay", 40000);
  await waitUntil("the overlay's buttons", async () => !near(await row.pixel(...OVERLAY.yes), OVERLAY_DIM, 3));
}

// ---- the effects ---------------------------------------------------------------

function openedOnce(url) {
  return async (row) => {
    await waitUntil(`${url} opened`, async () => (await row.walk()).opened.length > 0);
    await sleep(1500);
    const { opened } = await row.walk();
    assert.deepEqual(opened.map((o) => o.url), [url], "window.open's calls");
    assert.ok(opened[0].active, "the link was opened outside the tap's user activation (a phone's browser blocks it)");
  };
}

async function nothingOpened(row) {
  await sleep(1500);
  const w = await row.walk();
  assert.deepEqual(w.opened, [], "window.open was called");
  assert.deepEqual(w.shared, [], "the share sheet was asked for");
}

const both = (...checks) => async (row, before) => {
  for (const c of checks) await c(row, before);
};

async function roundBegins(row) {
  await row.scene("MainScene");
  await row.waitCorner(ROUND, "the round's colour");
}

async function rated(row) {
  await row.waitSetting("isPingFen", 1);
  await openedOnce(STORE_LINK)(row);
}

async function soundOff(row, before) {
  await row.waitSetting("ISPLAYINGMUSIC", 0);
  await waitUntil("the sound button's off image", async () => !near(await row.pixel(...MENU.sound), before.soundPixel, 0));
  await nothingOpened(row);
}

async function nothingHappens(row, before) {
  await nothingOpened(row);
  assert.equal(await row.setting("isPingFen"), before.isPingFen, "isPingFen changed");
  assert.equal(await row.setting("ISPLAYINGMUSIC"), before.sound, "ISPLAYINGMUSIC changed");
  assert.ok(near(await row.corner(), LILAC), "the screen changed");
}

async function shared(row) {
  await waitUntil("the share sheet asked for", async () => (await row.walk()).shared.length > 0, 10000);
  await sleep(1000);
  const { shared: calls } = await row.walk();
  assert.equal(calls.length, 1, "the share sheet was asked for more than once");
  assert.ok(calls[0].active, "the share sheet was asked for outside the tap's user activation");
  assert.deepEqual(calls[0].files, ["image/png"], "the share sheet was not handed the picture");
}

function promptAnswered(value) {
  return async (row) => {
    await row.waitSetting("isPingFen", value);
    await row.waitCorner(LILAC, "the prompt gone");
    await nothingOpened(row);
    await row.tap(MENU.play);
    await roundBegins(row);
  };
}

async function overlayOpensStore(row) {
  await openedOnce(PROMOTED_LINK)(row);
  assert.ok(near(await row.corner(), OVERLAY_DIM), "the overlay closed on yes");
}

async function overlayClosed(row) {
  await row.waitCorner(LILAC, "the overlay gone");
  await nothingOpened(row);
  await row.tap(MENU.play);
  await roundBegins(row);
}

async function ballRises(row) {
  const x = (640 * 3) / 8;
  await waitUntil("the ball above where it started", async () => {
    const shot = await row.shot();
    if (!near(shot(box.ox + 4, box.oy + 4), ROUND)) throw new Error("the round ended before the ball was seen to rise");
    for (let y = 568 + 60; y < 1116; y += 4) {
      const [px, py] = box.toPage(x, y);
      if (near(shot(px, py), [215, 30, 107], 40)) return true;
    }
    return false;
  }, 5000, 50);
}

function bestBetween(low, high) {
  return async (row) => {
    const best = await row.setting("score");
    assert.ok(best >= low && best <= high, `the stored best is ${best}, not from ${low} to ${high}`);
  };
}

// ---- the walk ------------------------------------------------------------------

const PROMPT_SOON = { retryNum: 19 };
const BEST_OF_5 = { score: 5 };
const NO_BEST_YET = { score: -1 };
const SECOND_START = { firstPush: 0 };

const ROWS = [];
for (const [screen, reach, settings] of [
  ["title", title, null],
  ["game over, new best", toMenuGameOver, NO_BEST_YET],
  ["game over, no new best", toMenuGameOver, BEST_OF_5],
]) {
  ROWS.push(
    { screen, button: "play", effect: roundBegins, settings, reach, at: MENU.play },
    { screen, button: "rate", effect: rated, settings, reach, at: MENU.rate },
    { screen, button: "sound", effect: soundOff, settings, reach, at: MENU.sound },
    { screen, button: "leaderboard", effect: nothingHappens, settings, reach, at: MENU.leaderboard },
    { screen, button: "more", effect: openedOnce(MORE_GAMES_LINK), settings, reach, at: MENU.more },
    // A fresh visit's title has no round's snapshot yet: Share hands nothing
    // on (the game-over rows, and the gesture test's second visit, share one).
    { screen, button: "share", effect: screen === "title" ? nothingHappens : shared, settings, reach, at: MENU.share },
  );
}
ROWS.push(
  { screen: "game over, new best", button: "(none)", effect: bestBetween(0, 1), settings: NO_BEST_YET, reach: toMenuGameOver },
  { screen: "game over, no new best", button: "(none)", effect: bestBetween(5, 5), settings: BEST_OF_5, reach: toMenuGameOver },
  { screen: "title", button: "more", taps: 30, effect: openedOnce(MORE_GAMES_LINK), reach: title, at: MENU.more },
  { screen: "round", button: "(anywhere)", hold: true, effect: ballRises, reach: toRound, at: [320, 380] },
  { screen: "rating prompt", button: "yes", effect: promptAnswered(1), settings: PROMPT_SOON, reach: toPrompt, at: PROMPT.yes },
  { screen: "rating prompt", button: "no", effect: promptAnswered(0), settings: PROMPT_SOON, reach: toPrompt, at: PROMPT.no },
  { screen: "promotion overlay", button: "yes", effect: overlayOpensStore, settings: SECOND_START, reach: toOverlay, at: OVERLAY.yes, offer: true },
  { screen: "promotion overlay", button: "picture", effect: overlayOpensStore, settings: SECOND_START, reach: toOverlay, at: OVERLAY.picture, offer: true },
  { screen: "promotion overlay", button: "no", effect: overlayClosed, settings: SECOND_START, reach: toOverlay, at: OVERLAY.no, offer: true },
);

async function runRow(chrome, site, promo, work, r) {
  const context = await chrome.browser.createBrowserContext();
  const dir = fs.mkdtempSync(path.join(work, "row-"));
  try {
    const page = await context.newPage();
    await emulatePhone(page, VIEW);
    await page.evaluateOnNewDocument(standIns);
    if (r.settings) await prepareStorage(page, site.url, settingsFile(r.settings, dir));
    promo.state.list = r.offer
      ? [{ appName: "org.example.promoted", imgName: "promo/walk.png", downFileLink: "http://127.0.0.1/promo/walk.png",
           link_android: "https://play.example.org/promoted", link_ios: PROMOTED_LINK }]
      : [];
    await page.goto(site.url);
    const cdp = await page.createCDPSession();
    const row = new Row(context, page, cdp, dir);
    await r.reach(row);
    const before = {
      isPingFen: await row.setting("isPingFen"),
      sound: await row.setting("ISPLAYINGMUSIC"),
      soundPixel: await row.pixel(...MENU.sound),
    };
    if (r.hold) {
      const [px, py] = box.toPage(...r.at);
      await page.touchscreen.touchStart(px, py);
      try {
        await r.effect(row, before);
      } finally {
        await Promise.race([page.touchscreen.touchEnd().catch(() => {}), sleep(3000)]);
      }
      return;
    }
    if (r.taps) {
      for (let i = 0; i < r.taps; ++i) await press(page, ...box.toPage(...r.at), 10);
    } else if (r.at) {
      await row.tap(r.at);
    }
    await r.effect(row, before);
  } finally {
    await context.close().catch(() => {});
  }
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bv-walk-page-"));
  const site = await servePage(siteDir, 8000);
  const promo = await servePromotion(80);
  const picture = path.join(work, "promo.png");
  execFileSync("convert", ["-size", `${PROMO_W}x${PROMO_H}`, "xc:gray", "+noise", "Random", picture]);
  promo.state.pictures["/promo/walk.png"] = fs.readFileSync(picture);
  const chrome = await launch(chromium, null, PHONE_ARGS);
  const failed = [];
  try {
    for (const r of ROWS) {
      const name = `${r.screen} | ${r.button} | ${r.hold ? "finger held" : r.taps ? `${r.taps} taps` : "tap"}`;
      if (only.length && !only.some((o) => name.includes(o))) continue;
      const started = Date.now();
      try {
        await runRow(chrome, site, promo, work, r);
        console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (e) {
        console.log(`FAIL ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)\n     ${String(e.message || e).split("\n").join("\n     ")}`);
        failed.push(name);
      }
    }
  } finally {
    await chrome.close();
    promo.close();
    site.close?.();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failed.length) {
    console.error(`page walk: ${failed.length} rows failed:\n  ${failed.join("\n  ")}`);
    process.exit(1);
  }
  console.log("page walk passed");
  process.exit(0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
