// The store's pictures of the game: each is the screen it names, at the size
// the metadata states, in its language; and the comparison that tells a
// committed picture from what the game draws today.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "Screenshots.h"
#include "bv/render/Image.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"
#include "render/Bitmap.h"

using namespace bv;

namespace {

struct Pixel {
    int x, y;
    Color4B colour;
};

// A w x h picture of one colour, with some pixels of others.
std::unique_ptr<Image> picture(int w, int h, Color4B fill, std::initializer_list<Pixel> others = {}) {
    // RGBA32 names the byte order in memory, red first, whatever the machine's endianness.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // A fill writes the mapped value as it is, without blending, so an alpha below 255 reaches the
    // picture unchanged.
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    for (const Pixel& p : others) {
        // SDL clips fills to the surface: a pixel given outside w x h would change nothing and
        // raise no error.
        SDL_Rect r{p.x, p.y, 1, 1};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, p.colour.r, p.colour.g, p.colour.b, p.colour.a));
    }
    return std::make_unique<Image>(std::make_unique<Bitmap>(s));
}

constexpr Color4B kGrey{100, 100, 100, 255};

}  // namespace

TEST(ScreenshotCompare, CountsThePixelsOutOfTolerance) {
    struct Case {
        const char* what;
        std::unique_ptr<Image> other;
        bool sameSize;
        long pixels;
        int largestDelta;
    };
    // The largest delta is that of a single channel, not a sum: 110,92,100 against the grey is off
    // by 10, 8 and 0 and gives 10. A pixel counts only above the tolerance, so 124 against 100
    // reports a delta of 24 and no pixels. Pictures of different sizes report zeros, the same as
    // equal ones; only sameSize tells them apart.
    Case cases[] = {
        {"the same picture", picture(8, 6, kGrey), true, 0, 0},
        {"one pixel far off in red", picture(8, 6, kGrey, {{3, 2, {130, 100, 100, 255}}}), true, 1, 30},
        {"two pixels far off in blue", picture(8, 6, kGrey, {{0, 0, {100, 100, 0, 255}}, {7, 5, {100, 100, 0, 255}}}),
         true, 2, 100},
        {"every pixel a little off", picture(8, 6, {110, 92, 100, 255}), true, 0, 10},
        {"a pixel off only in alpha", picture(8, 6, kGrey, {{4, 4, {100, 100, 100, 155}}}), true, 1, 100},
        {"the tolerance itself", picture(8, 6, kGrey, {{1, 1, {124, 100, 100, 255}}}), true, 0, 24},
        {"another width", picture(9, 6, kGrey), false, 0, 0},
        {"another height", picture(8, 5, kGrey), false, 0, 0},
    };
    // By reference, because a case owns its picture through a unique_ptr and cannot be copied.
    for (auto& c : cases) {
        auto base = picture(8, 6, kGrey);
        const shots::Difference d = shots::compare(*base, *c.other, 24);
        EXPECT_EQ(d.sameSize, c.sameSize) << c.what;
        EXPECT_EQ(d.pixels, c.pixels) << c.what;
        EXPECT_EQ(d.largestDelta, c.largestDelta) << c.what;
        // The comparison reads the same both ways.
        const shots::Difference back = shots::compare(*c.other, *base, 24);
        EXPECT_EQ(back.pixels, d.pixels) << c.what;
        EXPECT_EQ(back.largestDelta, d.largestDelta) << c.what;
    }
}

TEST(Screenshots, EachShowsItsScreenAtTheStatedSize) {
    // The top-left corner: the menus' lilac, the round's pale background.
    constexpr Color4B kMenu{175, 169, 219, 255}, kPlay{211, 210, 232, 255};
    ScratchDir dir("bv-shots");
    // Also keeps the loop below from passing on an empty list.
    ASSERT_EQ(shots::allShots().size(), 6u);
    for (const auto& shot : shots::allShots()) {
        const std::string path = dir.string() + "/" + shot.file;
        std::string error;
        ASSERT_TRUE(shots::drawShot(shot, path, error)) << shot.file << ": " << error;
        auto p = loadPicture(path);
        ASSERT_TRUE(p) << shot.file;
        EXPECT_EQ(p->width(), shots::kWidth) << shot.file;
        EXPECT_EQ(p->height(), shots::kHeight) << shot.file;
        // An exact match, with no tolerance; every screen but the round is expected to have the
        // menu colour here.
        EXPECT_EQ(p->pixel(5, 5), shot.screen == shots::Screen::Round ? kPlay : kMenu) << shot.file;
    }
}

TEST(Screenshots, TheRoundsHintIsInThePicturesLanguage) {
    ScratchDir dir("bv-shots");
    std::string error;
    // The file names in the shots play no part here: the picture goes to the path handed to
    // drawShot, which is also where it is loaded from.
    const shots::Shot en{shots::Screen::Round, "en", "round-en.png"}, zh{shots::Screen::Round, "zh", "round-zh.png"};
    ASSERT_TRUE(shots::drawShot(en, dir.string() + "/en.png", error)) << error;
    ASSERT_TRUE(shots::drawShot(zh, dir.string() + "/zh.png", error)) << error;
    auto a = loadPicture(dir.string() + "/en.png");
    auto b = loadPicture(dir.string() + "/zh.png");
    ASSERT_TRUE(a && b);
    // The same round, dealt the same obstacles; only the hint's text differs.
    const shots::Difference d = shots::compare(*a, *b, 24);
    // The lower bound shows that the text changed. The upper one, a fiftieth of the picture's
    // area, fails if more than the hint differs, as it would if the two rounds were dealt
    // differently.
    EXPECT_GT(d.pixels, 200);
    EXPECT_LT(d.pixels, shots::kWidth * shots::kHeight / 50);
}

TEST(Screenshots, DrawingIsRepeatable) {
    ScratchDir dir("bv-shots");
    std::string error;
    const shots::Shot shot{shots::Screen::GameOver, "en", "gameover-en.png"};
    ASSERT_TRUE(shots::drawShot(shot, dir.string() + "/a.png", error)) << error;
    // Drawn again in the same process, so anything the first drawing left behind that alters the
    // second shows up as well.
    ASSERT_TRUE(shots::drawShot(shot, dir.string() + "/b.png", error)) << error;
    auto a = loadPicture(dir.string() + "/a.png");
    auto b = loadPicture(dir.string() + "/b.png");
    ASSERT_TRUE(a && b);
    // With a tolerance of 0, a difference of one step in one channel counts.
    const shots::Difference d = shots::compare(*a, *b, 0);
    // Needed beside the pixel count, which is 0 for pictures of different sizes too.
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.pixels, 0);
}

TEST(Screenshots, AnUnwritableFileIsAnError) {
    std::string error;
    EXPECT_FALSE(shots::drawShot(shots::allShots().front(), "/nonexistent-dir/title.png", error));
    // The message has to name the path, so that a failed drawing can be traced to its file.
    EXPECT_NE(error.find("/nonexistent-dir/title.png"), std::string::npos) << error;
}
