#!/usr/bin/env python3
"""Every button of every screen, pressed the way a player presses it, in the
real program under Xvfb, each checked by what it does outside the game.

The rows below are the walk: a screen, a button on it, the input that
presses it (the mouse at the button's centre, or the keys: the arrows walk
the focus ring onto the button, Return presses it) and the effect that is
looked for from outside: a round on the screen, a link handed to a stand-in
xdg-open exactly once, a setting in the SQLite file, a picture in the
pictures folder shown with xdg-open, the rating prompt or the promotion
overlay answered. Each row starts the game afresh, with a data folder of its
own and, where the screen needs it, a settings file made beforehand.

The promotion overlay needs the stand-in promotion server at 127.0.0.1:80:
the test runs in a network namespace of its own, where only its loopback
exists.

  walk_test.py BIN SOURCE_DIR [ROW-NAME-PART...]
"""
import glob
import http.server
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time

if len(sys.argv) < 3:
    sys.exit(__doc__)
BIN = os.path.abspath(sys.argv[1])
SRC = os.path.abspath(sys.argv[2])
ONLY = sys.argv[3:]

# ---- a network of its own -------------------------------------------------------

if os.environ.get("BV_WALK_NETNS") != "1":
    ns = ["unshare", "-n"] if os.getuid() == 0 else ["unshare", "-rn"]
    env = dict(os.environ, BV_WALK_NETNS="1")
    cmd = ns + ["sh", "-c", 'ip link set lo up && exec "$0" "$@"', sys.executable] + sys.argv
    os.execvpe(ns[0], cmd, env)

# ---- the design and its pictures -------------------------------------------------

DESIGN_W, DESIGN_H = 640, 1136
LAYOUT = json.load(open(os.path.join(SRC, "res/UI/mainLy1.json")))
MENU = {c["name"]: tuple(c["position"]) for c in LAYOUT["root"]["children"]}


def png_size(name):
    with open(os.path.join(SRC, "res", name), "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def box(centre, size, scale=1.0):
    (x, y), (w, h) = centre, size
    return (x - w * scale / 2, y - h * scale / 2, w * scale, h * scale)


MENU_BUTTONS = {
    "rate": "Bt_KtPingFen01",
    "play": "Bt_KtKaiShi01",
    "sound": "Bt_KtShengYin_ON01",
    "leaderboard": "Bt_KtPaiMing01",
    "more": "Bt_KtGenDuo01",
    "share": "Bt_KtFenXiang01",
}
MENU_BOX = {k: box(MENU[n], png_size("UI/" + n + ".png")) for k, n in MENU_BUTTONS.items()}

# The rating prompt: the panel centred at (W/2, H/2 + 100), its answers 130
# units either side of its middle at 17 % of its height.
PANEL_W, PANEL_H = png_size("UI/pinfenBg.png")
_panel_bottom = DESIGN_H / 2 + 100 - PANEL_H / 2
PROMPT_BOX = {
    "yes": box((DESIGN_W / 2 + 130, _panel_bottom + PANEL_H * 0.17), png_size("UI/button_yes.png")),
    "no": box((DESIGN_W / 2 - 130, _panel_bottom + PANEL_H * 0.17), png_size("UI/button_no.png")),
}

# The promotion overlay: the picture at its own size in the middle, no and
# yes at half size 140/3 units in from its lower corners.
PROMO_W, PROMO_H = 400, 300
_inset = 140 / 3
_promo_bottom = DESIGN_H / 2 - PROMO_H / 2 + _inset
OVERLAY_BOX = {
    "no": box((DESIGN_W / 2 - PROMO_W / 2 + _inset, _promo_bottom), png_size("UI/buttonNo.png"), 0.5),
    "yes": box((DESIGN_W / 2 + PROMO_W / 2 - _inset, _promo_bottom), png_size("UI/buttonYes.png"), 0.5),
    # Well inside the picture, clear of both buttons.
    "picture": box((DESIGN_W / 2, DESIGN_H / 2 + 60), (40, 40)),
}

LILAC = (175, 169, 219)  # the menus' background (and the crash curtain)
ROUND = (211, 210, 232)  # the round's background
PROMPT_MASK = tuple(round(c * 55 / 255) for c in LILAC)  # black at 200 over the menu
OVERLAY_DIM = tuple(round(c * 75 / 255) for c in LILAC)  # black at 180 over the title
RING = (40, 36, 72)  # the focus ring's inner line

STORE_LINK = "https://store.example.org/app/bv"
MORE_GAMES_LINK = "https://store.example.org/developer/bv-maker"
PROMOTED_LINK = "http://127.0.0.1/store/promoted"


def near(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class RowFailed(Exception):
    pass


def wait_for(what, test, timeout=20.0, every=0.1):
    end = time.monotonic() + timeout
    last = None
    while True:
        last = test()
        if last:
            return last
        if time.monotonic() > end:
            raise RowFailed(f"timed out waiting for {what}")
        time.sleep(every)


# ---- the stand-in promotion server ------------------------------------------------


def promotion_picture(path):
    # Noise, so that the file is well over the 1024 bytes below which a
    # download is not kept.
    subprocess.run(["convert", "-size", f"{PROMO_W}x{PROMO_H}", "xc:gray", "+noise", "Random", path], check=True)
    with open(path, "rb") as f:
        return f.read()


class Promotion(http.server.BaseHTTPRequestHandler):
    picture = b""
    # Rows other than the overlay's get an empty list: no overlay.
    offer = False

    def log_message(self, *args):
        pass

    def answer(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/promo/walk.png"):
            self.answer(200, Promotion.picture, "image/png")
        else:
            self.answer(404, b"", "text/plain")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = self.rfile.read(length).decode("utf-8", "replace")
        if "reqestId=1001" in form:
            entry = {
                "appName": "org.example.promoted",
                "imgName": "promo/walk.png",
                "downFileLink": "http://127.0.0.1/promo/walk.png",
                "link_android": "http://127.0.0.1/store/android",
                "link_ios": PROMOTED_LINK,
            }
            body = json.dumps({"ret": 0, "msg": [entry] if Promotion.offer else []})
        else:
            body = json.dumps({"ret": 0})
        self.answer(200, body.encode(), "text/html; charset=utf-8")


# ---- the display and the game ------------------------------------------------------


class Display:
    def __init__(self, work):
        self.work = work
        display_file = os.path.join(work, "display")
        fd = os.open(display_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        # -noreset: a server that resets itself when its last client goes
        # refuses the game that connects during the reset.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(fd), "-screen", "0", "1024x1280x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(fd,),
            stderr=open(os.path.join(work, "xvfb.log"), "w"),
        )
        os.close(fd)
        number = wait_for("Xvfb", lambda: open(display_file).read().strip(), timeout=20)
        self.name = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Game:
    """One run of the game, with a home, a data folder and an xdg-open of its own."""

    def __init__(self, work, display, settings=None, keep=None):
        self.dir = keep or tempfile.mkdtemp(dir=work, prefix="run-")
        self.home = os.path.join(self.dir, "home")
        self.data = os.path.join(self.dir, "data")
        self.db = os.path.join(self.data, "bv", "settings.sqlite3")
        self.opened_file = os.path.join(self.dir, "opened")
        self.log_file = os.path.join(self.dir, "bv.log")
        os.makedirs(os.path.join(self.home, "Pictures"), exist_ok=True)
        os.makedirs(os.path.join(self.data, "bv"), exist_ok=True)
        bindir = os.path.join(self.dir, "bin")
        os.makedirs(bindir, exist_ok=True)
        # The stand-in for the desktop's opener: each call is one line.
        opener = os.path.join(bindir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf \'%s\\n\' "$*" >> "$BV_WALK_OPENED"\n')
        os.chmod(opener, 0o755)
        if settings:
            with sqlite3.connect(self.db) as db:
                db.execute("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)")
                db.executemany("INSERT OR REPLACE INTO settings VALUES (?, ?)", settings.items())
            db.close()
        env = dict(os.environ)
        for k in ("XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(k, None)
        env.update(
            DISPLAY=display.name,
            HOME=self.home,
            XDG_DATA_HOME=self.data,
            XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
            SDL_AUDIODRIVER="dummy",
            LANG="en_US.UTF-8",
            PATH=bindir + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
            BV_WALK_OPENED=self.opened_file,
            ASAN_OPTIONS="detect_leaks=0",
        )
        self.proc = subprocess.Popen([BIN], stderr=open(self.log_file, "a"), stdout=subprocess.DEVNULL, env=env,
                                     cwd="/")
        self.env = env
        self.wid = None
        self.find_window()

    # -- the window
    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, check=check, capture_output=True, text=True)

    def find_window(self):
        def look():
            if self.proc.poll() is not None:
                raise RowFailed(f"the game exited ({self.proc.returncode}) before its window appeared")
            found = self.xdotool("search", "--onlyvisible", "--name", "^BV$", check=False).stdout.split()
            if not found:
                return None
            geometry = self.xdotool("getwindowgeometry", "--shell", found[0], check=False)
            if geometry.returncode != 0:
                return None
            g = dict(line.split("=", 1) for line in geometry.stdout.split())
            return found[0], {k: int(v) for k, v in g.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

        self.wid, g = wait_for("the game's window", look, timeout=30)
        self.x, self.y, self.w, self.h = g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]
        self.scale = min(self.w / DESIGN_W, self.h / DESIGN_H)
        self.ox = (self.w - DESIGN_W * self.scale) / 2
        self.oy = (self.h - DESIGN_H * self.scale) / 2

    def to_window(self, x, y):
        return int(round(self.ox + x * self.scale)), int(round(self.oy + (DESIGN_H - y) * self.scale))

    def shot(self):
        """The window's pixels now: a function of a design point."""
        ppm = subprocess.run(
            ["import", "-window", "root", "-crop", f"{self.w}x{self.h}+{self.x}+{self.y}", "+repage", "-depth", "8", "ppm:-"],
            env=self.env, check=True, capture_output=True).stdout
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos) + 1
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        pos += 1
        w, h = int(fields[1]), int(fields[2])
        pixels = ppm[pos:]

        def at_window(px, py):
            px, py = max(0, min(w - 1, px)), max(0, min(h - 1, py))
            i = 3 * (py * w + px)
            return tuple(pixels[i:i + 3])

        def at(x, y):
            return at_window(*self.to_window(x, y))

        at.window = at_window
        return at

    def corner(self):
        return self.shot().window(5, 5)

    def wait_corner(self, colour, what, timeout=30):
        wait_for(what, lambda: self.alive() and near(self.corner(), colour), timeout=timeout)

    def alive(self):
        if self.proc.poll() is not None:
            raise RowFailed(f"the game exited with status {self.proc.returncode}")
        return True

    # -- input
    def click(self, b, repeat=1):
        x, y = self.to_window(b[0] + b[2] / 2, b[1] + b[3] / 2)
        self.xdotool("mousemove", "--window", self.wid, str(x), str(y))
        time.sleep(0.1)
        if repeat == 1:
            self.xdotool("click", "1")
        else:
            self.xdotool("click", "--repeat", str(repeat), "--delay", "10", "1")

    def key(self, *names, repeat=1):
        for n in names:
            if repeat == 1:
                self.xdotool("key", "--window", self.wid, n)
            else:
                self.xdotool("key", "--window", self.wid, "--repeat", str(repeat), "--delay", "10", n)
            time.sleep(0.25)

    def ringed(self, boxes):
        """The name of the box the focus ring is drawn around, if any."""
        at = self.shot()
        for name, (x, y, w, h) in boxes.items():
            # The ring's inner line, 4 to 7 units outside the box, at the
            # middle of each side.
            d = 5.5
            sides = [(x + w / 2, y - d), (x + w / 2, y + h + d), (x - d, y + h / 2), (x + w + d, y + h / 2)]
            if sum(near(at(*p), RING, 24) for p in sides) >= 3:
                return name
        return None

    def focus_onto(self, target, boxes):
        """The arrows walk the ring round the buttons until it is on target."""
        self.key("Right")  # the first key shows the ring
        for _ in range(len(boxes) + 2):
            on = None
            for _ in range(3):
                on = self.ringed(boxes)
                if on:
                    break
                time.sleep(0.2)
            if on == target:
                return
            self.key("Right")
        raise RowFailed(f"the focus ring never came onto {target} (last seen on {on})")

    def press(self, name, boxes, how):
        if how == "mouse":
            self.click(boxes[name])
        elif how == "keys":
            self.focus_onto(name, boxes)
            self.key("Return")
        elif how == "escape":
            self.key("Escape")
        else:
            raise ValueError(how)

    # -- what is seen from outside
    def setting(self, key):
        for _ in range(50):
            try:
                with sqlite3.connect(f"file:{self.db}?mode=ro", uri=True, timeout=5) as db:
                    row = db.execute("SELECT value FROM settings WHERE key = ?", (key,)).fetchone()
                db.close()
                return row[0] if row else None
            except sqlite3.OperationalError:
                time.sleep(0.1)
        raise RowFailed(f"cannot read {self.db}")

    def wait_setting(self, key, value, timeout=20):
        wait_for(f"the setting {key} = {value!r} (it is {self.setting(key)!r})",
                 lambda: self.alive() and self.setting(key) == value, timeout=timeout)

    def opened(self):
        try:
            with open(self.opened_file) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def pictures(self):
        return sorted(glob.glob(os.path.join(self.home, "Pictures", "BV", "*.png")))

    def menu_at_rest(self):
        """Waits for the six menu buttons to stand still in their places."""

        def still():
            self.alive()
            a = self.shot()
            first = [a(b[0] + b[2] / 2, b[1] + b[3] / 2) for b in MENU_BOX.values()]
            time.sleep(0.15)
            b2 = self.shot()
            second = [b2(b[0] + b[2] / 2, b[1] + b[3] / 2) for b in MENU_BOX.values()]
            return first == second and not any(near(c, LILAC, 3) for c in first)

        wait_for("the menu at rest", still, timeout=30)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def log(self):
        try:
            with open(self.log_file, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""


# ---- the screens -------------------------------------------------------------------


def title(game):
    game.wait_corner(LILAC, "the title screen")
    game.menu_at_rest()


def round_started(game):
    game.wait_corner(ROUND, "the round", timeout=20)


def to_round(game):
    title(game)
    game.click(MENU_BOX["play"])
    round_started(game)


def to_game_over(game, by="mouse"):
    """A round without a touch: the ball falls out, the game-over screen
    counts the game over (retryNum) and its menu zooms in."""
    before = game.setting("retryNum") or 0
    title(game)
    if by == "mouse":
        game.click(MENU_BOX["play"])
    else:
        game.key("Return", "Return")
    round_started(game)
    # Counted when the game-over screen is entered.
    game.wait_setting("retryNum", before + 1 if before + 1 < 20 or game.setting("isPingFen") else 0, timeout=30)


def to_menu_game_over(game):
    to_game_over(game)
    game.menu_at_rest()


def to_prompt(game):
    to_game_over(game)
    game.wait_corner(PROMPT_MASK, "the rating prompt")
    # The answers are drawn over the mask.
    wait_for("the rating prompt's answers",
             lambda: not near(game.shot()(*centre(PROMPT_BOX["yes"])), PROMPT_MASK, 3))


def to_overlay(game):
    game.wait_corner(OVERLAY_DIM, "the promotion overlay", timeout=40)
    wait_for("the overlay's buttons",
             lambda: not near(game.shot()(*centre(OVERLAY_BOX["yes"])), OVERLAY_DIM, 3), timeout=20)


def centre(b):
    return (b[0] + b[2] / 2, b[1] + b[3] / 2)


# ---- the effects -------------------------------------------------------------------


def opened_once(url):
    def check(game, before):
        wait_for(f"{url} handed to xdg-open", lambda: game.alive() and game.opened())
        # Later calls would come within this time.
        time.sleep(1.5)
        calls = game.opened()
        if calls != [url]:
            raise RowFailed(f"xdg-open was called {len(calls)} times, with {sorted(set(calls))}, not once with {url}")

    return check


def nothing_opened(game):
    time.sleep(1.5)
    if game.opened():
        raise RowFailed(f"xdg-open was called: {game.opened()}")


def and_(*checks):
    def check(game, before):
        for c in checks:
            c(game, before)

    return check


def setting_is(key, value):
    return lambda game, before: game.wait_setting(key, value)


def round_begins(game, before):
    round_started(game)


def nothing_happens(game, before):
    """No link, no picture, no setting changed, the same screen."""
    nothing_opened(game)
    if game.pictures():
        raise RowFailed(f"a picture was saved: {game.pictures()}")
    if not near(game.corner(), LILAC):
        raise RowFailed(f"the screen changed: its corner is {game.corner()}")
    for key in ("isPingFen", "ISPLAYINGMUSIC"):
        if game.setting(key) != before.get(key):
            raise RowFailed(f"{key} changed to {game.setting(key)!r}")


def sound_off(game, before):
    game.wait_setting("ISPLAYINGMUSIC", 0)
    button = centre(MENU_BOX["sound"])
    # The button shows the off image.
    wait_for("the sound button's off image", lambda: game.shot()(*button) != before["sound pixel"], timeout=10)
    nothing_opened(game)


def rated(game, before):
    game.wait_setting("isPingFen", 1)
    opened_once(STORE_LINK)(game, before)


def picture_shared(game, before):
    pictures = wait_for("a picture in the pictures folder", game.pictures, timeout=10)
    if len(pictures) != 1:
        raise RowFailed(f"pictures saved: {pictures}")
    with open(pictures[0], "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            raise RowFailed(f"{pictures[0]} is not a PNG picture")
    opened_once(pictures[0])(game, before)


def prompt_answered(value):
    def check(game, before):
        game.wait_setting("isPingFen", value)
        game.wait_corner(LILAC, "the prompt gone")
        nothing_opened(game)
        # The menu takes presses again.
        game.click(MENU_BOX["play"])
        round_started(game)

    return check


def prompt_stays(game, before):
    time.sleep(1.5)
    if not near(game.corner(), PROMPT_MASK):
        raise RowFailed(f"the prompt is gone: the corner is {game.corner()}")
    if game.setting("isPingFen") is not None or game.opened():
        raise RowFailed("a press under the prompt did something")


def overlay_opens_store(game, before):
    opened_once(PROMOTED_LINK)(game, before)
    if not near(game.corner(), OVERLAY_DIM):
        raise RowFailed(f"the overlay closed on yes: the corner is {game.corner()}")


def overlay_closed(game, before):
    game.wait_corner(LILAC, "the overlay gone")
    nothing_opened(game)
    # The title takes presses again.
    game.click(MENU_BOX["play"])
    round_started(game)


def ball_rises(game, before):
    """The ball, at x = 3/8 of the width, climbs above where it started."""
    x = DESIGN_W * 3 / 8

    def above():
        at = game.shot()
        if not near(at.window(5, 5), ROUND):
            raise RowFailed("the round ended before the ball was seen to rise")
        return any(near(at(x, y), (215, 30, 107), 40) for y in range(DESIGN_H // 2 + 60, DESIGN_H - 20, 4))

    wait_for("the ball above where it started", above, timeout=5, every=0.05)


def focus_on(name, boxes):
    def check(game, before):
        game.key("Right")
        got = wait_for(f"the focus ring", lambda: game.ringed(boxes), timeout=5)
        if got != name:
            raise RowFailed(f"the first key shows the focus on {got}, not on {name}")

    return check


# ---- the walk ----------------------------------------------------------------------

# Settings made before a run: the 20th game over shows the rating prompt; a
# best below any score makes a round of no points a new best; firstPush off
# makes this start the second of the install, which asks the promotion server.
PROMPT_SOON = {"retryNum": 19}
BEST_OF_5 = {"score": 5}
NO_BEST_YET = {"score": -1}
SECOND_START = {"firstPush": 0}


def held(game, how):
    if how == "mouse":
        x, y = game.to_window(DESIGN_W / 2, DESIGN_H / 3)
        game.xdotool("mousemove", "--window", game.wid, str(x), str(y))
        game.xdotool("mousedown", "1")
    else:
        game.xdotool("keydown", "--window", game.wid, "space")


def let_go(game, how):
    if how == "mouse":
        game.xdotool("mouseup", "1", check=False)
    else:
        game.xdotool("keyup", "--window", game.wid, "space", check=False)


def best_is(low, high):
    def check(game, before):
        best = game.setting("score")
        if not isinstance(best, int) or not low <= best <= high:
            raise RowFailed(f"the stored best is {best!r}, not from {low} to {high}")

    return check


def share_after_round(work, display):
    """The title screen of a start after one round: that round left its
    snapshot, which the title's Share (score 0) saves."""
    first = Game(work, display)
    try:
        to_game_over(first)
    finally:
        first.stop()
    return first.dir


# (screen, button, input, effect, settings, how the screen is reached)
MENU_ROWS = []
for screen, reach, settings in (
    ("title", title, None),
    ("game over, new best", to_menu_game_over, NO_BEST_YET),
    ("game over, no new best", to_menu_game_over, BEST_OF_5),
):
    for how in ("mouse", "keys"):
        MENU_ROWS += [
            (screen, "play", how, round_begins, settings, reach),
            (screen, "rate", how, rated, settings, reach),
            (screen, "sound", how, sound_off, settings, reach),
            (screen, "leaderboard", how, nothing_happens, settings, reach),
            (screen, "more", how, opened_once(MORE_GAMES_LINK), settings, reach),
            (screen, "share", how, picture_shared if screen != "title" else "after a round", settings, reach),
        ]

ROWS = [(s, b, h, e, st, r, MENU_BOX) for (s, b, h, e, st, r) in MENU_ROWS]
ROWS += [
    # What each game over stores: a best beaten is raised, one not beaten stays.
    # (A round without a touch scores 0 or 1.)
    ("game over, new best", "(none)", "-", best_is(0, 1), NO_BEST_YET, to_menu_game_over, MENU_BOX),
    ("game over, no new best", "(none)", "-", best_is(5, 5), BEST_OF_5, to_menu_game_over, MENU_BOX),
    # The key focus starts on Play when the menu has come to rest.
    ("title", "(first key)", "keys", focus_on("play", MENU_BOX), None, title, MENU_BOX),
    ("game over", "(first key)", "keys", focus_on("play", MENU_BOX), None, to_menu_game_over, MENU_BOX),
    # A round played from the keys alone: the next Return, Return plays again.
    ("game over after a round from the keys", "play", "keys only",
     and_(round_begins, lambda g, b: nothing_opened(g)), None,
     lambda g: (to_game_over(g, by="keys"), g.menu_at_rest()), MENU_BOX),
    # A burst of presses opens the link once.
    ("title", "more", "mouse, 60 clicks", opened_once(MORE_GAMES_LINK), None, title, MENU_BOX),
    ("title", "more", "keys, 60 Returns", opened_once(MORE_GAMES_LINK), None, title, MENU_BOX),
    # The round: a press anywhere, or Space, lifts the ball.
    ("round", "(anywhere)", "mouse held", ball_rises, None, to_round, {}),
    ("round", "(anywhere)", "space held", ball_rises, None, to_round, {}),
    # The rating prompt.
    ("rating prompt", "yes", "mouse", prompt_answered(1), PROMPT_SOON, to_prompt, PROMPT_BOX),
    ("rating prompt", "no", "mouse", prompt_answered(0), PROMPT_SOON, to_prompt, PROMPT_BOX),
    ("rating prompt", "yes", "keys", prompt_answered(1), PROMPT_SOON, to_prompt, PROMPT_BOX),
    ("rating prompt", "no", "keys", prompt_answered(0), PROMPT_SOON, to_prompt, PROMPT_BOX),
    ("rating prompt", "no", "escape", prompt_answered(0), PROMPT_SOON, to_prompt, PROMPT_BOX),
    ("rating prompt", "play (under the mask)", "mouse", prompt_stays, PROMPT_SOON, to_prompt, MENU_BOX),
    # The promotion overlay over the title of a second start.
    ("promotion overlay", "yes", "mouse", overlay_opens_store, SECOND_START, to_overlay, OVERLAY_BOX),
    ("promotion overlay", "picture", "mouse", overlay_opens_store, SECOND_START, to_overlay, OVERLAY_BOX),
    ("promotion overlay", "no", "mouse", overlay_closed, SECOND_START, to_overlay, OVERLAY_BOX),
    ("promotion overlay", "yes", "keys", overlay_opens_store, SECOND_START, to_overlay,
     {k: v for k, v in OVERLAY_BOX.items() if k != "picture"}),
    ("promotion overlay", "no", "keys", overlay_closed, SECOND_START, to_overlay,
     {k: v for k, v in OVERLAY_BOX.items() if k != "picture"}),
    ("promotion overlay", "no", "escape", overlay_closed, SECOND_START, to_overlay, OVERLAY_BOX),
]


def run_row(work, display, row):
    screen, button, how, effect, settings, reach, boxes = row
    keep = None
    Promotion.offer = reach is to_overlay
    if effect == "after a round":
        keep = share_after_round(work, display)
        effect = picture_shared
    game = Game(work, display, settings, keep=keep)
    try:
        reach(game)
        before = {
            "isPingFen": game.setting("isPingFen"),
            "ISPLAYINGMUSIC": game.setting("ISPLAYINGMUSIC"),
            "sound pixel": game.shot()(*centre(MENU_BOX["sound"])),
        }
        if how in ("mouse held", "space held"):
            held(game, how.split()[0])
        elif how.startswith("mouse, "):
            game.click(boxes[button], repeat=int(how.split()[1]))
        elif how.startswith("keys, "):
            game.focus_onto(button, boxes)
            game.key("Return", repeat=int(how.split()[1]))
        elif how == "keys only":
            game.key("Return", "Return")
        elif button.startswith("("):
            pass
        else:
            game.press(button.split()[0], boxes, how)
        effect(game, before)
        return None
    except RowFailed as e:
        opened = f"    xdg-open was called with: {game.opened()}\n" if game.opened() else ""
        return f"{e}\n" + opened + "".join(f"    bv: {line}\n" for line in game.log().splitlines()[-15:])
    finally:
        if how in ("mouse held", "space held"):
            let_go(game, how.split()[0])
        game.stop()
        Promotion.offer = False


def main():
    work = tempfile.mkdtemp(prefix="bv-walk-")
    server = None
    display = None
    try:
        Promotion.picture = promotion_picture(os.path.join(work, "promo.png"))
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 80), Promotion)
        except OSError as e:
            print(f"walk: cannot serve the stand-in promotion server on 127.0.0.1:80: {e}", file=sys.stderr)
            return 1
        threading.Thread(target=server.serve_forever, daemon=True).start()
        display = Display(work)
        failures = []
        for row in ROWS:
            name = f"{row[0]} | {row[1]} | {row[2]}"
            if ONLY and not any(o in name for o in ONLY):
                continue
            started = time.monotonic()
            problem = run_row(work, display, row)
            took = time.monotonic() - started
            print(f"{'ok  ' if problem is None else 'FAIL'} {name} ({took:.1f} s)", flush=True)
            if problem:
                print("     " + problem, end="", flush=True)
                failures.append(name)
        if failures:
            print(f"walk: {len(failures)} rows failed:", file=sys.stderr)
            for f in failures:
                print(f"  {f}", file=sys.stderr)
            return 1
        print("walk test passed")
        return 0
    finally:
        if server:
            server.shutdown()
        if display:
            display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
