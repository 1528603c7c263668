// bv_screenshots DIR          draws the game's pictures into DIR
// bv_screenshots --check DIR  draws them again and compares them with DIR's
#include <cstdio>
#include <filesystem>
#include <string>

#include "Screenshots.h"
#include "bv/render/Image.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"

namespace fs = std::filesystem;
using namespace bv;

namespace {

// A picture may differ from its committed copy in a few pixels by more than
// a little in a channel: what rounding in another build of the libraries
// changes, far less than a digit or a moved button does.
constexpr int kChannelTolerance = 16;
constexpr double kPixelShare = 0.0001;

// Exit code 2 sets a wrong command line apart from the 1 that draw() and check() return for failed
// pictures.
int usage() {
    std::fprintf(stderr, "usage: bv_screenshots DIR | bv_screenshots --check DIR\n");
    return 2;
}

// A picture that fails is reported and counted, and the loop goes on, so one run names every
// failure.
int draw(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    int failures = 0;
    for (const auto& shot : shots::allShots()) {
        std::string error;
        const fs::path path = dir / shot.file;
        if (shots::drawShot(shot, path.string(), error)) {
            std::printf("%s\n", path.string().c_str());
        } else {
            std::fprintf(stderr, "bv_screenshots: %s: %s\n", shot.file.c_str(), error.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

// Draws into a scratch directory, so the committed pictures are only read.
int check(const fs::path& committed) {
    ScratchDir scratch("bv-shots");
    const fs::path fresh = scratch.string();
    int failures = 0;
    for (const auto& shot : shots::allShots()) {
        std::string error;
        const fs::path now = fresh / shot.file;
        const fs::path then = committed / shot.file;
        if (!shots::drawShot(shot, now.string(), error)) {
            std::fprintf(stderr, "%s: %s\n", shot.file.c_str(), error.c_str());
            ++failures;
            continue;
        }
        auto a = loadPicture(now.string());
        auto b = loadPicture(then.string());
        if (!a || !b) {
            // If a loaded, b must be the one that failed, so the committed path is named;
            // otherwise the fresh one is.
            std::fprintf(stderr, "%s: cannot read %s\n", shot.file.c_str(), (a ? then : now).string().c_str());
            ++failures;
            continue;
        }
        const auto d = shots::compare(*a, *b, kChannelTolerance);
        const long allowed = static_cast<long>(kPixelShare * a->width() * a->height());
        // Sizes come first: compare() leaves pixels at 0 when they differ, which would otherwise
        // pass as a match.
        if (!d.sameSize) {
            std::fprintf(stderr, "%s: %dx%d now, %dx%d committed\n", shot.file.c_str(), a->width(), a->height(),
                         b->width(), b->height());
            ++failures;
        } else if (d.pixels > allowed) {
            std::fprintf(stderr, "%s: %ld pixels differ (at most %ld may; largest channel difference %d)\n",
                         shot.file.c_str(), d.pixels, allowed, d.largestDelta);
            ++failures;
        } else {
            std::printf("%s: matches (%ld pixels off, largest channel difference %d)\n", shot.file.c_str(), d.pixels,
                        d.largestDelta);
        }
    }
    if (failures)
        std::fprintf(stderr, "%d of the pictures in %s are not what the game draws now: run `make screenshots`\n",
                     failures, committed.string().c_str());
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A lone argument that starts with a dash falls through to usage(), so "--check" without a
    // directory does not create a folder of that name.
    if (argc == 2 && argv[1][0] != '-') return draw(argv[1]);
    if (argc == 3 && std::string(argv[1]) == "--check") return check(argv[2]);
    return usage();
}
