// BV in a browser: the page passes no arguments; the game fills the canvas.
#include "app/DesignResolution.h"
#include "app/StartUp.h"
#include "sdl2/RunGame.h"

int main() {
    using namespace bv;
    GameHooks hooks;
    hooks.windowShape = kTallDesign;
    hooks.start = startGame;
    return runGame(hooks);
}
