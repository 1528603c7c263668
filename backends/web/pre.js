// The page's side of the web backend, run before the game's module starts.

// The writable folder lives in the browser's IndexedDB; it is loaded before
// main runs, so the game starts on its stored settings. A browser that
// refuses the storage (private windows, storage switched off) leaves the
// folder in memory; the game says so in the console and plays on.
Module.bvStorage = "memory";
Module.bvStorageError = "";
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/bv");
  try {
    if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("IndexedDB is not available");
    FS.mount(IDBFS, {}, "/bv");
  } catch (e) {
    Module.bvStorageError = String(e && e.message ? e.message : e);
    return;
  }
  addRunDependency("bv-storage");
  let settled = false;
  const done = function (err) {
    if (settled) return;
    settled = true;
    if (err) {
      Module.bvStorageError = String(err && err.message ? err.message : err);
      try {
        FS.unmount("/bv");
      } catch (e) {}
    } else {
      Module.bvStorage = "persistent";
    }
    removeRunDependency("bv-storage");
  };
  try {
    FS.syncfs(true, done);
  } catch (e) {
    done(e);
  }
});

// Copies the folder back to IndexedDB. One copy runs at a time; writes made
// meanwhile are taken by one more copy when it ends.
Module.bvSyncing = false;
Module.bvSyncAgain = false;
Module.bvSyncStorage = function () {
  if (Module.bvStorage !== "persistent") return;
  if (Module.bvSyncing) {
    Module.bvSyncAgain = true;
    return;
  }
  Module.bvSyncing = true;
  FS.syncfs(false, function (err) {
    Module.bvSyncing = false;
    if (err) console.error("[ERR] settings: cannot save to the browser's storage: " + err);
    if (Module.bvSyncAgain) {
      Module.bvSyncAgain = false;
      Module.bvSyncStorage();
    }
  });
};
// True when every write so far is in the browser's storage.
Module.bvStorageSettled = function () {
  return !Module.bvSyncing && !Module.bvSyncAgain && !(Module.bvSettingsBusy && Module.bvSettingsBusy());
};
// ---- away and back ---------------------------------------------------------------
// A page out of sight (another tab in front, the phone's home screen, the
// screen off), frozen by the browser or being left plays nothing: the frame
// loop stops and the sound is suspended until it is back. The game's timers
// run on its frames, so the round waits where it was.
Module.bvFrozen = false;
Module.bvLeft = false;
Module.bvWasAway = false;
Module.bvAway = function () {
  return (typeof document !== "undefined" && document.visibilityState === "hidden") || Module.bvFrozen || Module.bvLeft;
};
// ---- sound --------------------------------------------------------------------
// The game's effects through Web Audio: each file decoded once into a buffer,
// each play a buffer source of its own, mixed by the browser off this
// thread. The context is made at the player's first gesture, when the
// browser lets it sound; an effect asked for shortly before (the click of
// the button the touch pressed) plays then. It is suspended while the page
// is away and started again at a gesture, as iOS may suspend it on its own.
Module.bvSound = { ctx: null, failed: false, buffers: {}, early: [] };
Module.bvAudioContext = function () {
  return Module.bvSound.ctx;
};
// Asked-for effects older than this when the context comes are dropped.
Module.bvSoundEarlyMs = 1000;
Module.bvSoundBuffer = function (path) {
  const S = Module.bvSound;
  if (!S.buffers[path]) {
    let bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      console.error("[ERR] audio: cannot read " + path);
      S.buffers[path] = Promise.resolve(null);
      return S.buffers[path];
    }
    // decodeAudioData takes the bytes' buffer for itself: a copy of them.
    S.buffers[path] = S.ctx.decodeAudioData(bytes.slice().buffer).catch(function (e) {
      console.error("[ERR] audio: cannot decode " + path + ": " + (e && e.message ? e.message : e));
      return null;
    });
  }
  return S.buffers[path];
};
Module.bvStartSound = function (path) {
  const ctx = Module.bvSound.ctx;
  Module.bvSoundBuffer(path).then(function (buffer) {
    if (!buffer || ctx.state === "closed") return;
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.start();
  });
};
Module.bvPlaySound = function (path) {
  const S = Module.bvSound;
  if (S.ctx) {
    Module.bvStartSound(path);
    return;
  }
  S.early.push({ path: path, at: performance.now() });
  if (S.early.length > 8) S.early.shift();
};
// Sound starts (and starts again, where the system suspended it on its own,
// as iOS does) at a gesture: a phone's browser lets a page sound only after a
// user activation, which a touch gives at its end, not its start.
Module.bvWakeSound = function () {
  if (Module.bvAway()) return;
  const ua = typeof navigator !== "undefined" ? navigator.userActivation : null;
  if (ua && !ua.hasBeenActive) return; // it would be refused, with a warning
  const S = Module.bvSound;
  if (!S.ctx && !S.failed) {
    const Context =
      typeof AudioContext !== "undefined" ? AudioContext : typeof webkitAudioContext !== "undefined" ? webkitAudioContext : null;
    if (!Context) return;
    try {
      S.ctx = new Context({ latencyHint: "interactive" });
    } catch (e) {
      console.error("[ERR] audio: no sound in this browser, running silent (" + (e && e.message ? e.message : e) + ")");
      S.failed = true;
      return;
    }
    const now = performance.now();
    const early = S.early;
    S.early = [];
    early.forEach(function (e) {
      if (now - e.at <= Module.bvSoundEarlyMs) Module.bvStartSound(e.path);
    });
  }
  const ctx = S.ctx;
  if (!ctx || ctx.state === "running" || ctx.state === "closed") return;
  ctx.resume().catch(function () {});
};
Module.bvNoteAway = function () {
  const away = Module.bvAway();
  if (away === Module.bvWasAway) return;
  Module.bvWasAway = away;
  if (typeof runtimeInitialized !== "undefined" && runtimeInitialized && Module["_bv_set_away"])
    Module["_bv_set_away"](away ? 1 : 0);
  const ctx = Module.bvAudioContext();
  if (away) {
    if (ctx && ctx.state === "running") ctx.suspend().catch(function () {});
    Module.bvSyncStorage();
  } else {
    // Back: the sound goes on where there is one (it is made only at a gesture).
    const ua = typeof navigator !== "undefined" ? navigator.userActivation : null;
    if (ctx && ctx.state === "suspended" && (!ua || ua.hasBeenActive))
      ctx.resume().catch(function () {});
  }
};
if (typeof window !== "undefined") {
  ["touchend", "pointerup", "click", "keydown"].forEach(function (type) {
    window.addEventListener(type, Module.bvWakeSound, { capture: true, passive: true });
  });
  document.addEventListener("visibilitychange", Module.bvNoteAway);
  document.addEventListener("freeze", function () {
    Module.bvFrozen = true;
    Module.bvNoteAway();
  });
  document.addEventListener("resume", function () {
    Module.bvFrozen = false;
    Module.bvNoteAway();
  });
  // Leaving the page (or its going into the back-forward cache): one last
  // copy of the storage, too.
  window.addEventListener("pagehide", function () {
    Module.bvLeft = true;
    Module.bvNoteAway();
    Module.bvSyncStorage();
  });
  window.addEventListener("pageshow", function () {
    Module.bvLeft = false;
    Module.bvNoteAway();
  });
}

// ---- calls that need the player's gesture ------------------------------------
// A phone's browser opens a tab or its share sheet only inside a user
// activation, and a touch gives one only at its end, while the game's
// buttons act at touch-down. So such a call made outside an activation waits
// for the end of the touch (or the click, or the key) that led to it, and is
// carried out inside that event's handler. Inside an activation (a mouse
// press gives one at once, a quick tap may end before the frame that sees
// it) it runs at once.
Module.bvGestureWaiting = [];
Module.bvWithGesture = function (run) {
  const ua = typeof navigator !== "undefined" ? navigator.userActivation : null;
  if (!ua || ua.isActive) {
    run();
    return;
  }
  Module.bvGestureWaiting.push(run);
};
Module.bvRunGestureWaiting = function () {
  const waiting = Module.bvGestureWaiting;
  if (!waiting.length) return;
  const ua = typeof navigator !== "undefined" ? navigator.userActivation : null;
  if (ua && !ua.isActive) return; // not an activating event (a scroll's end, Escape)
  Module.bvGestureWaiting = [];
  waiting.forEach(function (run) {
    try {
      run();
    } catch (e) {
      console.log("[INFO] " + (e && e.message ? e.message : e));
    }
  });
};
if (typeof window !== "undefined") {
  ["touchend", "pointerup", "mouseup", "click", "keydown", "keyup"].forEach(function (type) {
    window.addEventListener(type, Module.bvRunGestureWaiting, { capture: true, passive: true });
  });
  // A touch the browser took back (a scroll, a system gesture) asked for
  // nothing: what waited for its end is dropped, not left for the next touch.
  window.addEventListener(
    "touchcancel",
    function () {
      Module.bvGestureWaiting = [];
    },
    { capture: true, passive: true },
  );
}
Module.bvOpenTab = function (url) {
  Module.bvWithGesture(function () {
    // noopener: the new tab gets no handle on this page (window.open then
    // answers null even when the tab opened).
    window.open(url, "_blank", "noopener,noreferrer");
  });
};

// Share: the round's snapshot (a PNG, whatever its file's name says) goes to
// the system's share sheet where the browser can share files, and is offered
// as a download elsewhere. The player's cancel or the browser's refusal ends
// it quietly.
Module.bvShare = function (path, score) {
  let bytes;
  try {
    bytes = FS.readFile(path);
  } catch (e) {
    return 0;
  }
  const name = "BV-" + score + ".png";
  const blob = new Blob([bytes], { type: "image/png" });
  Module.bvWithGesture(function () {
    let file = null;
    try {
      file = new File([blob], name, { type: "image/png" });
    } catch (e) {}
    const nav = typeof navigator !== "undefined" ? navigator : {};
    if (file && nav.share && nav.canShare && nav.canShare({ files: [file] })) {
      const text = score > 0 ? "My score in BV: " + score : "BV";
      nav.share({ files: [file], title: "BV", text: text }).catch(function (e) {
        if (e && (e.name === "AbortError" || e.name === "NotAllowedError")) return;
        console.log("[INFO] share: " + (e && e.message ? e.message : e));
      });
      return;
    }
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.style.display = "none";
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () {
      URL.revokeObjectURL(a.href);
    }, 60000);
  });
  return 1;
};

// A text handed to C++ as malloc'd UTF-8, which C++ frees (takeScriptString).
Module.bvNewString = function (text) {
  const n = lengthBytesUTF8(text) + 1;
  const p = _malloc(n);
  stringToUTF8(text, p, n);
  return p;
};

// The slices of the start, each a task of its own: name, start and end (ms
// on the page's clock), also as performance measures for the browser's tools.
Module.bvSlices = [];
Module.bvSliceDone = function (name, startMs) {
  const end = performance.now();
  Module.bvSlices.push({ name: name, start: startMs, end: end });
  try {
    performance.measure("bv start: " + name, { start: startMs, end: end });
  } catch (e) {}
};

// The first frame is on the canvas: tests and the page wait for this.
Module.bvReady = false;
Module.bvSignalReady = function () {
  Module.bvReady = true;
  Module.bvFirstFrameMs = typeof performance !== "undefined" ? performance.now() : 0;
  if (typeof window !== "undefined") window.dispatchEvent(new Event("bv-ready"));
};

// The game's running scene, count of game overs and frames drawn.
Module.bvState = function () {
  return JSON.parse(UTF8ToString(Module["_bv_state_json"]()));
};

// Transfers of the HTTP client. Each has a state (0 running, 1 answered,
// 2 failed), the bytes received and, when done, the answer or the failure.
// Codes and texts of failures follow curl's: 7 no answer, 28 a time-out,
// 63 a declared length over the limit, 23 a body or headers cut off.
Module.bvHttp = {
  next: 1,
  live: {},
  start: function (post, url, body, connectMs, stallMs, maxBytes, maxHeaderBytes) {
    const id = this.next++;
    const t = { state: 0, received: 0, status: 0, headers: "", chunks: [], code: 0, error: "", timer: 0 };
    this.live[id] = t;
    const ctl = typeof AbortController !== "undefined" ? new AbortController() : null;
    t.ctl = ctl;
    const fail = function (code, message) {
      if (t.state !== 0) return;
      t.state = 2;
      t.code = code;
      t.error = message;
      t.chunks = [];
      clearTimeout(t.timer);
      if (ctl) ctl.abort();
    };
    const arm = function (ms, code, message) {
      clearTimeout(t.timer);
      t.timer = setTimeout(function () {
        fail(code, message);
      }, ms);
    };
    arm(connectMs, 28, "Connection timed out after " + connectMs + " milliseconds");
    const init = { method: post ? "POST" : "GET", redirect: "follow", credentials: "omit", cache: "no-store" };
    if (ctl) init.signal = ctl.signal;
    if (post) {
      init.body = body;
      init.headers = { "Content-Type": "application/x-www-form-urlencoded" };
    }
    fetch(url, init)
      .then(function (resp) {
        if (t.state !== 0) return;
        t.status = resp.status;
        let head = "HTTP/1.1 " + resp.status + " " + resp.statusText + "\r\n";
        resp.headers.forEach(function (value, name) {
          head += name + ": " + value + "\r\n";
        });
        head += "\r\n";
        if (head.length > maxHeaderBytes) {
          fail(23, "headers larger than " + maxHeaderBytes + " bytes");
          return;
        }
        t.headers = head;
        const declared = Number(resp.headers.get("content-length"));
        if (declared > maxBytes) {
          fail(63, "answer larger than " + maxBytes + " bytes");
          return;
        }
        if (!resp.body) {
          return resp.arrayBuffer().then(function (buf) {
            if (t.state !== 0) return;
            if (buf.byteLength > maxBytes) return fail(23, "answer larger than " + maxBytes + " bytes");
            t.chunks.push(new Uint8Array(buf));
            t.received = buf.byteLength;
            clearTimeout(t.timer);
            t.state = 1;
          });
        }
        const reader = resp.body.getReader();
        const idle = function () {
          arm(stallMs, 28, "Operation too slow: no data for " + stallMs / 1000 + " seconds");
        };
        idle();
        const pump = function () {
          return reader.read().then(function (r) {
            if (t.state !== 0) return;
            if (r.done) {
              clearTimeout(t.timer);
              t.state = 1;
              return;
            }
            t.received += r.value.length;
            if (t.received > maxBytes) {
              fail(23, "answer larger than " + maxBytes + " bytes");
              return;
            }
            t.chunks.push(r.value);
            idle();
            return pump();
          });
        };
        return pump();
      })
      .catch(function (e) {
        // The browser hides why (no server, no CORS headers, blocked): no answer.
        fail(7, "Couldn't connect to server: " + (e && e.message ? e.message : e));
      });
    return id;
  },
  forget: function (id) {
    const t = this.live[id];
    if (!t) return;
    clearTimeout(t.timer);
    if (t.state === 0 && t.ctl) t.ctl.abort();
    delete this.live[id];
  },
};

// A WebGL context that is deleted takes with it every event handler on its
// canvas (the glue's removeAllHandlersOnTarget): SDL's touch, mouse and key
// handlers, and the page's own for the context's loss and return. The game
// deletes its context when the browser loses it and makes a new one on the
// same canvas when it comes back, so the canvas keeps its handlers.
Module.preRun.push(function () {
  if (typeof GL !== "object" || typeof JSEvents !== "object" || !GL.deleteContext) return;
  const deleteContext = GL.deleteContext;
  GL.deleteContext = function (handle) {
    const removeAll = JSEvents.removeAllHandlersOnTarget;
    JSEvents.removeAllHandlersOnTarget = function () {};
    try {
      return deleteContext.call(GL, handle);
    } finally {
      JSEvents.removeAllHandlersOnTarget = removeAll;
    }
  };
});
