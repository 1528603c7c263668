// Replays in the page, in headless Chromium: a golden replay given to the
// page (?replay=URL) plays to its end with every checkpoint matching, as it
// does headless on the desktop build; the replay of a visit that the page
// offers for download is a replay, and plays back the same in the page.
//   node replay_page.mjs BUILD_WEB_DIR CHROMIUM   (run.sh BUILD_WEB_DIR replay_page.mjs)
// BV_KEEP_VISIT=FILE keeps the visit's replay, to play it on another build.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { gameState, launch, letterbox, servePage, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const goldens = path.join(here, "..", "replays");
const VIEW = { width: 400, height: 700 };

async function verdictOf(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
  // At the recorded pace: a few seconds for the short goldens.
  return waitUntil(`the verdict of ${url}`, () => page.evaluate(() => Module.bvReplayVerdict()), 60000, 200);
}

async function main() {
  // The page as make web writes it (site/), with the replays beside it.
  const dir = path.resolve(buildDir, "site");
  const served = fs.mkdtempSync(path.join(dir, "replays-"));
  const site = await servePage(dir, 8000);
  const chrome = await launch(chromium, VIEW);
  const errors = [];
  try {
    const page = await chrome.browser.newPage();
    page.on("pageerror", (e) => errors.push(String(e)));
    const rel = path.basename(served);
    for (const name of ["top", "obstacle"]) {
      fs.copyFileSync(path.join(goldens, `${name}.bvr`), path.join(served, `${name}.bvr`));
      const verdict = await verdictOf(page, `${site.url}?replay=${rel}/${name}.bvr`);
      assert.match(verdict, /checkpoints and the end match; GameOverScene/, `${name}: ${verdict}`);
    }

    // A moved touch is found in the page too.
    const text = fs.readFileSync(path.join(goldens, "top.bvr"), "utf8");
    const broken = text.replace(/^k 50 ([0-9a-f]{16})$/m, (_, h) => `k 50 ${h.slice(0, 15)}${h[15] === "0" ? "1" : "0"}`);
    assert.notEqual(broken, text, "top.bvr has a checkpoint at frame 50");
    fs.writeFileSync(path.join(served, "broken.bvr"), broken);
    const differs = await verdictOf(page, `${site.url}?replay=${rel}/broken.bvr`);
    assert.match(differs, /^differs at frame 50: /, differs);

    // A visit of its own, Play pressed and the ball held a while: the page's
    // replay so far (what the download hook saves), played again.
    await page.goto(site.url);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
    await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene");
    const box = letterbox(VIEW.width, VIEW.height);
    const [px, py] = box.toPage(320, 399);
    await page.mouse.click(px, py);
    await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene");
    await page.mouse.down();
    await new Promise((r) => setTimeout(r, 300));
    await page.mouse.up();
    await new Promise((r) => setTimeout(r, 1200));
    const visit = await page.evaluate(() => Module.bvReplayText());
    assert.match(visit, /^BVREPLAY 1\ngame =/, visit.slice(0, 80));
    assert.match(visit, /\ncut \d+\n$/, visit.slice(-80));
    assert.ok((visit.match(/^t b /gm) || []).length >= 2, "the visit's replay holds the touches");
    assert.match(await page.evaluate(() => typeof Module.bvDownloadReplay), /function/);
    fs.writeFileSync(path.join(served, "visit.bvr"), visit);
    if (process.env.BV_KEEP_VISIT) fs.writeFileSync(process.env.BV_KEEP_VISIT, visit);
    const again = await verdictOf(page, `${site.url}?replay=${rel}/visit.bvr`);
    assert.match(again, /checkpoints and the end match; MainScene/, again);
    assert.deepEqual(errors, []);
    console.log("PASS: replays in the page");
  } finally {
    await chrome.close();
    site.server.close();
    fs.rmSync(served, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error("FAIL:", e && e.stack ? e.stack : e);
  process.exit(1);
});
