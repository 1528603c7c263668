#pragma once
// The desktop backend: a real window, the mouse, the Space key and touch
// screens as touches, sound through SDL_mixer, and the frame loop.
//
// Two environment variables are read:
//   BV_RENDERER=auto|software|accelerated  like the --renderer option
//   BV_FRAME_LOG=FILE   on exit, writes one line per frame ("frame DT drawn"
//                       or "frame DT same": its interval in seconds, and
//                       whether it was drawn) and per loop or input event ("pause",
//                       "resume", "fullscreen on|off", "touch began|moved|
//                       ended X Y" in design units) to FILE; for measuring
//                       and testing the loop.
#include "desktop/DataDirectory.h"
#include "sdl2/RunGame.h"

namespace bv {

// Where the game keeps its files: the first writable of the data directory
// candidates. Makes the directory; the caller logs a refused first choice.
DataDirectory desktopDataDirectory();

}  // namespace bv
