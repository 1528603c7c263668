// Must not compile with the game's flags: the engine's private headers are
// out of the game's reach.
#include "render/Render.h"
