// SDL's audio code, still linked, calls this when it opens the browser's
// sound. The page opens no SDL audio: its effects go through Web Audio
// (pre.js), whose context is made and resumed at the player's gestures. So
// this does nothing; emscripten's own would try once, at a touch's start,
// too early on a phone.
mergeInto(LibraryManager.library, {
  $autoResumeAudioContext: function (ctx, elements) {},
});
