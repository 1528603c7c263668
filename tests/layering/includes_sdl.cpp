// Built with the game's flags by layering.engine_private_headers: must not
// compile, since SDL is the engine's own business.
#include <SDL.h>

int probeSdl() { return SDL_GetTicks() != 0; }
