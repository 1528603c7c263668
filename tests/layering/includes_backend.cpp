// Must not compile with the game's flags: the game does not see the
// backends.
#include "desktop/Desktop.h"
