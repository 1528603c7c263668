// Two tabs of one browser play the game at once, their game overs taking
// turns: every game over is counted in the stored settings (2 + 2 = 4), the
// best score kept is the larger of the two tabs' bests, each tab sees what
// the other stored without a reload, and a third tab opens on all of it.
//   node two_tabs.mjs BUILD_WEB_DIR CHROMIUM
import assert from "node:assert/strict";
import path from "node:path";
import { gameState, launch, letterbox, servePage, servePromotion, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const VIEW = { width: 600, height: 800 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const site = await servePage(path.resolve(buildDir, "site"), 8000);
  const promo = await servePromotion(80);
  const chrome = await launch(chromium, VIEW);
  const lines = [];
  const failures = [];
  try {
    const box = letterbox(VIEW.width, VIEW.height);
    const [px, py] = box.toPage(320, 399); // Play, on the title and the game-over screen
    const open = async (name) => {
      const page = await chrome.browser.newPage();
      page.on("console", (m) => lines.push(`${name}: ${m.text()}`));
      page.on("pageerror", (e) => failures.push(`${name}: ${e}`));
      await page.goto(site.url);
      await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
      await waitUntil(`${name}: the title screen`, async () => (await gameState(page)).scene === "TitleScene");
      return page;
    };
    // The best score a menu screen shows: its labels are the round's score,
    // then the best (the title shows 0 for the round).
    const shownScores = async (page) => (await gameState(page)).labels.slice(0, 2).map(Number);

    // One round: Play, then `holds` presses of the mouse that keep the ball
    // up for a while, then the fall to the game-over screen. Answers the
    // round's score as the game-over screen shows it.
    const round = async (page, name, holds) => {
      // In front, and so in sight: the page waits while it is not.
      // In front, and so in sight: a page out of sight waits.
      await page.bringToFront();
      await waitUntil(`${name}: in sight`, () => page.evaluate(() => document.visibilityState === "visible"), 5000);
      await sleep(800); // past the menu's zoom
      await page.mouse.click(px, py);
      await waitUntil(`${name}: the round`, async () => (await gameState(page)).scene === "MainScene", 10000);
      await page.mouse.move(px, box.toPage(0, 200)[1]);
      // (Not once the round is over: a press there may open a link.)
      for (let i = 0; i < holds && (await gameState(page)).scene === "MainScene"; ++i) {
        await page.mouse.down();
        await sleep(200);
        await page.mouse.up();
        await sleep(200);
      }
      if (holds === 0) {
        // Held all the way up to the screen's edge: a short round.
        await page.mouse.down();
        await waitUntil(`${name}: the crash`, async () => (await gameState(page)).scene !== "MainScene", 60000, 100);
        await page.mouse.up();
      }
      await waitUntil(`${name}: the game-over screen`, async () => (await gameState(page)).scene === "GameOverScene", 60000, 100);
      await waitUntil(`${name}: the game over stored`, () => page.evaluate(() => Module.bvStorageSettled()), 10000);
      return (await shownScores(page))[0];
    };

    const pagesBefore = (await chrome.browser.pages()).length;
    const a = await open("A");
    const b = await open("B");
    const scores = [];
    // A's rounds are kept going for a while and score a point or more; B's
    // end at once, scoring none. B's copy never held A's best, so a tab
    // that wrote its copy whole would take the best back to 0.
    for (const [page, name, holds, count] of [[a, "A", 30, 1], [b, "B", 0, 2], [a, "A", 30, 3], [b, "B", 0, 4]]) {
      scores.push(await round(page, name, holds));
      // The other tab hears of it and counts from there.
      const other = page === a ? b : a;
      await waitUntil(`the other tab seeing ${count} game overs`, async () => (await gameState(other)).retryNum === count, 10000);
      assert.equal((await gameState(page)).retryNum, count, `${name}: the count after game over ${count}`);
    }
    const best = Math.max(...scores);
    assert.ok(Math.max(scores[0], scores[2]) > Math.max(scores[1], scores[3]),
      `A's rounds did not outscore B's (scores ${scores.join(", ")}): the best is not put to the test`);

    // A third tab opens on what the two stored.
    const c = await open("C");
    const stored = await gameState(c);
    assert.equal(stored.retryNum, 4, `the stored count after 2 + 2 game overs (scores ${scores.join(", ")})`);
    assert.equal((await shownScores(c))[1], best, `the stored best (scores ${scores.join(", ")})`);

    assert.equal((await chrome.browser.pages()).length, pagesBefore + 3, "a page opened a link");
    const reports = lines.filter((l) => l.includes("ERROR: ") || l.includes("[ERR] settings"));
    assert.deepEqual(reports, [], "an error report or a settings failure");
    assert.deepEqual(failures, [], "the page's script failed");
    console.log(`two-tabs test passed (scores ${scores.join(", ")})`);
  } catch (e) {
    console.error("FAIL: " + e.message);
    console.error("  console of the pages:\n" + lines.map((l) => "    " + l).join("\n"));
    process.exitCode = 1;
  } finally {
    await chrome.close();
    site.server.close();
    promo.close();
  }
}

await main();
