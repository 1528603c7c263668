// What the desktop and the browser backends share: the device's answers and
// the window's starting shape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        SdlDevice device(nullptr, [&](const std::string& url) {
            seen.push_back(url);
            return c.openerAnswers;
        });
        EXPECT_EQ(device.openURL(c.url), c.opened) << c.url;
        EXPECT_EQ(seen, c.reachesOpener ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }
}

TEST(SdlDevice, AnswersAsADesktopWithTheRenderersPixels) {
    SurfaceRenderer target(300, 500);
    ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
    SdlDevice device(target.renderer, [](const std::string&) { return true; });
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
