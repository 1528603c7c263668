#pragma once
// The system beneath the headless driver (bv/core/Backend.h): the machine's
// own, so that tests see the stacks and fonts the game would see there.
#include "bv/core/Backend.h"

namespace bv {

// Posix's on the desktop, the browser's under node.
SystemServices hostSystem();

}  // namespace bv
