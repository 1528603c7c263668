// A play in the page acts on nothing outside the game: a visit reaches the
// game-over screen and presses Share and More games (which opens its page
// through window.open); the visit's replay, given to the page (?replay=URL),
// presses both at the same frames, notes them on the console, and opens
// nothing and shares nothing.
//   node replay_outside.mjs BUILD_WEB_DIR CHROMIUM   (run.sh BUILD_WEB_DIR replay_outside.mjs)
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { gameState, launch, letterbox, servePage, waitUntil } from "./lib.mjs";

const [buildDir, chromium] = process.argv.slice(2);
const VIEW = { width: 400, height: 700 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const dir = path.resolve(buildDir, "site");
  const served = fs.mkdtempSync(path.join(dir, "replays-"));
  const site = await servePage(dir, 8000);
  const chrome = await launch(chromium, VIEW);
  const errors = [];
  try {
    const page = await chrome.browser.newPage();
    page.on("pageerror", (e) => errors.push(String(e)));
    let consoleLines = [];
    page.on("console", (m) => consoleLines.push(m.text()));
    // Every way out of the page is counted instead of taken.
    await page.evaluateOnNewDocument(() => {
      window.bvOutside = [];
      window.open = (url) => {
        window.bvOutside.push(`open ${url}`);
        return null;
      };
      navigator.share = async (data) => {
        window.bvOutside.push(`share ${JSON.stringify(data)}`);
      };
    });
    const outside = () => page.evaluate(() => window.bvOutside);
    const box = letterbox(VIEW.width, VIEW.height);
    const click = (x, y) => page.mouse.click(...box.toPage(x, y));

    await page.goto(site.url);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
    await waitUntil("the title screen", async () => (await gameState(page)).scene === "TitleScene");
    await click(320, 399);
    await waitUntil("the round", async () => (await gameState(page)).scene === "MainScene");
    // Held, the ball leaves the top and the round is over.
    await page.mouse.down();
    await waitUntil("the game-over screen", async () => (await gameState(page)).scene === "GameOverScene", 30000);
    await page.mouse.up();
    await sleep(1000);
    await click(470, 164);
    await sleep(300);
    await click(320, 164);
    await waitUntil("More games' page", async () => (await outside()).length > 0, 10000);
    const visited = await outside();
    assert.equal(visited.length, 1, `the visit went outside ${JSON.stringify(visited)}`);
    assert.match(visited[0], /^open https:\/\//);
    const link = visited[0].slice("open ".length);
    const visit = await page.evaluate(() => Module.bvReplayText());
    fs.writeFileSync(path.join(served, "visit.bvr"), visit);

    consoleLines = [];
    await page.goto(`${site.url}?replay=${path.basename(served)}/visit.bvr`);
    await page.waitForFunction(() => window.Module && Module.bvReady === true, { timeout: 30000 });
    const verdict = await waitUntil("the play's verdict", () => page.evaluate(() => Module.bvReplayVerdict()), 60000, 200);
    assert.match(verdict, /checkpoints and the end match; GameOverScene/, verdict);
    await sleep(500);
    assert.deepEqual(await outside(), [], "the play went outside");
    const said = consoleLines.join("\n");
    assert.match(said, /play: not acted on: AppController\.shareAction \{step=\d+\}/, said);
    assert.ok(said.includes(`play: not opened: ${link}`), said);
    assert.deepEqual(errors, []);
    console.log("PASS: a play in the page acts on nothing outside");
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
