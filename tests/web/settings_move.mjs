// A player of the page from before the tabs shared their settings: the
// settings file kept in the writable folder's storage becomes the shared
// settings at the first visit (the count and the best are there), and the
// older copy goes.
//   node settings_move.mjs BUILD_WEB_DIR CHROMIUM
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { gameState, launch, servePage, servePromotion, storedFile, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const VIEW = { width: 600, height: 800 };

async function main() {
  const site = await servePage(path.resolve(buildDir, "site"), 8000);
  const promo = await servePromotion(80);
  const chrome = await launch(chromium, VIEW);
  const lines = [];
  try {
    // The older page's file, as its storage kept it.
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "bv-move-"));
    const db = path.join(scratch, "settings.sqlite3");
    execFileSync("sqlite3", [db, "CREATE TABLE settings(key TEXT PRIMARY KEY, value);" +
      "INSERT INTO settings VALUES ('retryNum', 7), ('score', 12), ('firstPush', 0);"]);
    const bytes = Array.from(fs.readFileSync(db));
    fs.rmSync(scratch, { recursive: true, force: true });

    const page = await chrome.browser.newPage();
    page.on("console", (m) => lines.push(m.text()));
    // A document of the page's origin that is not the game, to write the
    // storage as the older page left it.
    await page.goto(site.url + "manifest.webmanifest");
    await page.evaluate((bytes) => new Promise((resolve, reject) => {
      const open = indexedDB.open("/bv", 21);
      open.onupgradeneeded = () => open.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp", { unique: false });
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction("FILE_DATA", "readwrite");
        tx.objectStore("FILE_DATA").put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(bytes) }, "/bv/settings.sqlite3");
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }), bytes);

    const visit = async () => {
      await page.goto(site.url);
      await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
      await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene");
      await waitUntil("the settings stored", () => page.evaluate(() => Module.bvStorageSettled()), 10000);
    };
    await visit();
    let state = await gameState(page);
    assert.equal(state.retryNum, 7, "the count kept by the older page");
    assert.equal(state.labels[1], "12", "the best kept by the older page");
    await waitUntil("the older copy gone", async () => (await storedFile(page, "/bv/settings.sqlite3")) === null, 10000);
    // And the next visit reads the shared settings.
    await visit();
    state = await gameState(page);
    assert.equal(state.retryNum, 7, "the count at the next visit");
    assert.equal(state.labels[1], "12", "the best at the next visit");
    assert.ok(lines.some((l) => l.includes("settings: moved from the writable folder")), "the move was not logged");
    console.log("settings move test passed");
  } catch (e) {
    console.error("FAIL: " + e.message);
    console.error("  console of the page:\n" + lines.map((l) => "    " + l).join("\n"));
    process.exitCode = 1;
  } finally {
    await chrome.close();
    site.server.close();
    promo.close();
  }
}

await main();
