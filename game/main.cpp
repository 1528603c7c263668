// BV on the desktop: the command line, then the game in a window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/DesignResolution.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/storage/Resources.h"
#include "desktop/CommandLine.h"
#include "desktop/Desktop.h"

namespace {

// Prints the help to out: stdout when it was asked for, stderr after a refused command line. The
// directories are worked out from the environment at each call, so the text shows this user's
// paths.
void printUsage(FILE* out) {
    using namespace bv;
    const char* tmp = std::getenv("TMPDIR");
    // A variable that is unset arrives here as null from getenv(). The help names only the first
    // candidate and the last, so the list must hold at least one.
    const auto dirs = dataDirectoryCandidates(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), tmp,
                                              static_cast<unsigned>(getuid()));
    // The three %s take the first directory, the last one and the resource root, in that order.
    // The root is joined to res/ with no separator, so the path reads right only if it is empty or
    // ends in a slash.
    std::fprintf(out,
                 "Usage: bv [--renderer=MODE]\n"
                 "       bv --help | --version\n"
                 "\n"
                 "BV is a one-touch arcade game: hold the mouse button (or Space, or a gamepad's\n"
                 "A) to lift the ball, let go to let it fall, and steer it through the\n"
                 "obstacles. On the menus the arrow keys (or the d-pad) move among the buttons\n"
                 "and Return presses one; Escape says no to an offer. F11 toggles full screen.\n"
                 "\n"
                 "Options:\n"
                 "  --renderer=MODE  how to draw: auto (the default: SDL's software renderer\n"
                 "                   where OpenGL runs on the CPU, else the accelerated one),\n"
                 "                   software or accelerated; also set by BV_RENDERER=MODE\n"
                 "  --help           show this help and exit\n"
                 "  --version        show the version and exit\n"
                 "\n"
                 "Files:\n"
                 "  settings and downloaded pictures: %s\n"
                 "    (else %s)\n"
                 "  the game's images, sounds and layouts: %sres/\n"
                 "\n"
                 "BV_FRAME_LOG=FILE writes each frame's interval and each touch to FILE on exit.\n",
                 dirs.front().c_str(), dirs.back().c_str(), resourceRoot().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bv;
    const CommandLine cmd = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Only Play gets past this switch; the other actions return before a window is opened.
    switch (cmd.action) {
        case CommandLine::Action::Help:
            printUsage(stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("bv %s\n", gameVersion().c_str());
            return 0;
        // The message and the usage go to stderr and the status is 2, so a script can tell a
        // refused command line from the 0 of help and version.
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "bv: %s\n\n", cmd.problem.c_str());
            printUsage(stderr);
            return 2;
        case CommandLine::Action::Play:
            break;
    }
    GameHooks hooks;
    hooks.renderer = cmd.renderer;
    // Every desktop and browser gets the tall design, whatever its window.
    hooks.windowShape = kTallDesign;
    hooks.start = startGame;
    // The exit status of a played game is whatever runGame() returns.
    return runGame(hooks);
}
