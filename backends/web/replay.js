// Replays in the page (backends/web/WebReplay.cpp is the game's side).
//
// Module.bvDownloadReplay() saves the replay of this visit so far as a file
// ("bv-replay-<time>.bvr"), for a bug report; Module.bvReplayText() is its
// text. A page opened with ?replay=URL (a replay on the same site) plays that
// replay at its recorded pace instead of a new run; its verdict goes to the
// console and to Module.bvReplayVerdict().
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  const url = new URLSearchParams(location.search).get("replay");
  if (!url) return;
  addRunDependency("bv-replay");
  fetch(url)
    .then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.arrayBuffer();
    })
    .then(function (bytes) {
      FS.writeFile("/replay.bvr", new Uint8Array(bytes));
    })
    .catch(function (e) {
      console.error("replay: cannot load " + url + ": " + (e && e.message ? e.message : e));
    })
    .finally(function () {
      removeRunDependency("bv-replay");
    });
});
Module.bvReplayText = function () {
  return UTF8ToString(Module._bv_replay_text());
};
Module.bvReplayVerdict = function () {
  return UTF8ToString(Module._bv_replay_verdict());
};
Module.bvDownloadReplay = function () {
  const blob = new Blob([Module.bvReplayText()], { type: "text/plain" });
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = "bv-replay-" + new Date().toISOString().replace(/[:.]/g, "-") + ".bvr";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(function () {
    URL.revokeObjectURL(a.href);
  }, 1000);
};
