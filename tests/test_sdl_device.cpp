// What the desktop and the browser backends share: the device's answers and
// the window's starting shape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bv/core/Log.h"
#include "sdl2/SdlDevice.h"
#include "sdl2/SdlWindow.h"

using namespace bv;

namespace {

// A software renderer on a surface of the given size.
struct SurfaceRenderer {
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    SurfaceRenderer(int w, int h)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {}
    ~SurfaceRenderer() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
};

}  // namespace

TEST(SdlDevice, OnlyWebLinksReachTheOpenerAndItsAnswerIsTheDevicesAnswer) {
    struct Case {
        const char* url;
        bool openerAnswers;
        bool reachesOpener;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/app", true, true, true},
        {"http://127.0.0.1:8080/x", true, true, true},
        {"https://example.org/app", false, true, false},  // the system could not open it
        {"file:///etc/passwd", true, false, false},
        {"javascript:alert(1)", true, false, false},
        {"https://", true, false, false},
        {"", true, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        CaptureLog log;
        SdlDevice device(
            nullptr,
            [&](const std::string& url) {
                seen.push_back(url);
                return c.openerAnswers;
            },
            log);
        EXPECT_EQ(device.openURL(c.url), c.opened) << c.url;
        EXPECT_EQ(seen, c.reachesOpener ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }
}

// Presses at the given moments (seconds); the links the system is asked to
// open. A link is not opened again while it is asked for less than a second
// after the last time; another link is its own.
TEST(SdlDevice, ALinkOpensOncePerBurstOfPresses) {
    const std::string a = "https://example.org/a", b = "https://example.org/b";
    struct Press {
        double at;
        std::string url;
        bool reachesOpener;
    };
    struct Case {
        const char* what;
        bool openerAnswers;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"one press", true, {{0, a, true}}},
        {"a burst, each press within a second of the last",
         true,
         {{0, a, true}, {0.01, a, false}, {0.5, a, false}, {1.4, a, false}, {2.3, a, false}}},
        {"a pause of a second between presses", true, {{0, a, true}, {0.99, a, false}, {1.99, a, true}}},
        {"another link in the burst", true, {{0, a, true}, {0.1, b, true}, {0.2, a, false}, {0.3, b, false}}},
        {"the system could not open it: the next press tries again",
         false,
         {{0, a, true}, {0.1, a, true}, {0.2, a, true}}},
        {"a refused link does not start a burst", true, {{0, "file:///etc/passwd", false}, {0.1, a, true}}},
    };
    for (const Case& c : cases) {
        double now = 100;
        std::vector<std::string> seen;
        CaptureLog log;
        SdlDevice device(
            nullptr,
            [&](const std::string& url) {
                seen.push_back(url);
                return c.openerAnswers;
            },
            log, [&] { return now; });
        std::vector<std::string> expected;
        size_t kept = 0;
        for (const Press& p : c.presses) {
            now = 100 + p.at;
            const size_t before = seen.size();
            const bool answer = device.openURL(p.url);
            EXPECT_EQ(seen.size() - before, p.reachesOpener ? 1u : 0u) << c.what << " at " << p.at;
            if (p.reachesOpener) expected.push_back(p.url);
            // A press that is kept back answers that the link is open.
            if (!p.reachesOpener && isOpenableURL(p.url)) {
                EXPECT_TRUE(answer) << c.what << " at " << p.at;
                ++kept;
            }
        }
        EXPECT_EQ(seen, expected) << c.what;
        EXPECT_EQ(log.count("not opened again"), kept) << c.what << "\n" << log.text();
    }
}

TEST(SdlDevice, AnswersAsADesktopWithTheRenderersPixels) {
    SurfaceRenderer target(300, 500);
    ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
    CaptureLog log;
    SdlDevice device(
        target.renderer, [](const std::string&) { return true; }, log);
    EXPECT_EQ(device.screenPixels(), (Size{300, 500}));
    EXPECT_EQ(drawablePixels(target.renderer), (Size{300, 500}));
    EXPECT_EQ(device.targetPlatform(), TargetPlatform::Other);
    EXPECT_EQ(device.deviceModel(), "desktop");
#if defined(__linux__)
    EXPECT_EQ(device.platformName(), "linux");  // SDL says "Linux"
#endif
    EXPECT_FALSE(device.languageCode().empty());
    // The clock and the calendar tell the same moment.
    const int64_t before = device.epochSeconds();
    std::tm now = device.localTime();
    const int64_t after = device.epochSeconds();
    const auto local = static_cast<int64_t>(mktime(&now));
    EXPECT_GE(local, before);
    EXPECT_LE(local, after);
}

TEST(WindowShape, TheWindowOpensNineTenthsOfTheDisplayHighAtTheShapesAspect) {
    struct Case {
        int displayHeight;
        Size shape;
        int width, height;
    };
    const Case cases[] = {
        {1080, {640, 1136}, 548, 972}, {2160, {640, 1136}, 1095, 1944},
        {0, {640, 1136}, 576, 1022},  // the display's height unknown: the shape's own
        {1080, {768, 1024}, 729, 972}, {800, {1136, 640}, 1278, 720},
        {1000, {}, 900, 900},  // no shape given: a square
    };
    for (const Case& c : cases) {
        const WindowSize w = openingWindowSize(c.displayHeight, c.shape);
        EXPECT_EQ(w.width, c.width) << c.displayHeight << " " << c.shape.width;
        EXPECT_EQ(w.height, c.height) << c.displayHeight << " " << c.shape.width;
    }
}
