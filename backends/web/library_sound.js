// SDL's audio calls this when it opens the browser's sound. The page's own
// script (pre.js) resumes the sound at every gesture that finds it
// suspended, at the moment the browser allows it; this one would try once,
// at a touch's start, too early on a phone.
mergeInto(LibraryManager.library, {
  $autoResumeAudioContext: function (ctx, elements) {},
});
