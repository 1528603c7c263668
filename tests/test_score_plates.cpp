// The score and best numbers stand on the white face of their plates on the
// title and game-over screens of every layout: no digit pixel falls on the
// plate's border, its caption, its shadow or the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "bv/scene/Label.h"
#include "bv/scene/Widgets.h"
#include "scenes/GameOverScene.h"
#include "scenes/TitleScene.h"

using namespace bv;
using bv::test::device;
using bv::test::Game;

namespace {

Label* labelOn(MenuScene* s, const char* plate) {
    for (const auto& c : s->uiNode->getChildByName(plate)->getChildren())
        if (auto* l = dynamic_cast<Label*>(c.get())) return l;
    return nullptr;
}

int luminance(Color4B c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// The plate face is near-white (a faint lilac gradient); its border, caption,
// shadow and the lilac background all have a channel well under this.
bool onFace(Color4B c) { return std::min({c.r, c.g, c.b}) >= 236; }

struct Ink {
    int pixels = 0;     // pixels the label darkens
    int offFace = 0;    // of those, pixels whose background is not the face
    std::string where;  // the first offending pixel
};

// Renders the screen with and without the label; every pixel that the label
// darkens is a digit pixel, and the picture without the label says what lies
// under it.
Ink inkOf(Game& g, Label* label, int pixelsPerUnit) {
    g.driver.render();
    std::vector<Color4B> with;
    const Rect box = label->getBoundingBox();
    const Vec2 lo = label->getParent()->convertToWorldSpace({box.minX(), box.minY()});
    const Vec2 hi = label->getParent()->convertToWorldSpace({box.maxX(), box.maxY()});
    const Size design = g.driver.engine().designSize();
    const int x0 = static_cast<int>(std::floor(lo.x * pixelsPerUnit)) - 2;
    const int x1 = static_cast<int>(std::ceil(hi.x * pixelsPerUnit)) + 2;
    const int top = static_cast<int>(std::floor((design.height - hi.y) * pixelsPerUnit)) - 2;
    const int bottom = static_cast<int>(std::ceil((design.height - lo.y) * pixelsPerUnit)) + 2;
    for (int y = top; y < bottom; ++y)
        for (int x = x0; x < x1; ++x) with.push_back(g.driver.pixel(x, y));
    label->setVisible(false);
    g.driver.render();
    label->setVisible(true);
    Ink ink;
    size_t i = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = x0; x < x1; ++x, ++i) {
            const Color4B under = g.driver.pixel(x, y);
            if (luminance(under) - luminance(with[i]) < 24) continue;
            ++ink.pixels;
            if (!onFace(under)) {
                if (ink.offFace++ == 0)
                    ink.where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") lies on " +
                                std::to_string(under.r) + "," + std::to_string(under.g) + "," + std::to_string(under.b);
            }
        }
    return ink;
}

struct Layout {
    const char* name;
    TargetPlatform target;
    int w, h;
    const char* model;
};

// The three menu layouts, each at one and at two screen pixels per unit.
const Layout kLayouts[] = {
    {"640x1136", TargetPlatform::Other, 640, 1136, "desktop"},
    {"640x1136 at 2x", TargetPlatform::Other, 1280, 2272, "desktop"},
    {"640x960", TargetPlatform::IPhone, 640, 960, "iphone"},
    {"768x1024", TargetPlatform::IPad, 768, 1024, "ipad"},
    {"768x1024 at 2x", TargetPlatform::IPad, 1536, 2048, "ipad"},
};

// Numbers from the narrowest to the widest the plates are drawn for.
const int64_t kNumbers[] = {0, 7, 42, 1111, 88888};

void expectOnFace(Game& g, MenuScene* s, const std::string& what, int ppu) {
    for (const char* plate : {"Sp_KtBeiJing02", "Sp_KtBeiJing01"}) {
        Label* l = labelOn(s, plate);
        ASSERT_NE(l, nullptr) << what << " " << plate;
        const Ink ink = inkOf(g, l, ppu);
        // The label really drew something: the check below is not vacuous.
        EXPECT_GT(ink.pixels, 20 * ppu * ppu) << what << " " << plate << " \"" << l->getString() << "\"";
        EXPECT_EQ(ink.offFace, 0) << what << " " << plate << " \"" << l->getString() << "\": " << ink.where;
    }
}

// The two screens with score plates: how to bring each up with `number` on
// the plate that shows it. The best score, on the other plate, is the same
// number.
struct PlatedScreen {
    const char* id;  // for the test's name
    const char* name;
    const char* numberPlate;
    MenuScene* (*open)(Game& g, int64_t number);
};

const PlatedScreen kScreens[] = {
    {"Title", "title", "Sp_KtBeiJing01",
     [](Game& g, int64_t best) -> MenuScene* {
         g.settings().set(keys::score, best);
         g.start();
         return g.running<TitleScene>();
     }},
    {"GameOver", "game over", "Sp_KtBeiJing02",
     [](Game& g, int64_t score) -> MenuScene* {
         g.settings().set(keys::score, score);
         g.start();
         g.app->_gameScore = score;
         g.app->_newRecord = false;
         g.app->enterGameOverScene();
         g.driver.step(1);
         g.driver.advance(0.5);  // past the zoom-in
         return g.running<GameOverScene>();
     }},
};

void PrintTo(const PlatedScreen& s, std::ostream* os) { *os << s.name; }

class ScorePlates : public ::testing::TestWithParam<PlatedScreen> {};

}  // namespace

TEST_P(ScorePlates, DigitsStandOnThePlateFace) {
    const PlatedScreen& screen = GetParam();
    for (const Layout& lay : kLayouts) {
        for (int64_t number : kNumbers) {
            Game g(device(lay.target, lay.w, lay.h, lay.model));
            MenuScene* s = screen.open(g, number);
            ASSERT_NE(s, nullptr) << screen.name << " " << lay.name;
            Label* shown = labelOn(s, screen.numberPlate);
            ASSERT_NE(shown, nullptr) << screen.name << " " << lay.name;
            ASSERT_EQ(shown->getString(), std::to_string(number)) << screen.name << " " << lay.name;
            expectOnFace(g, s, std::string(screen.name) + " " + lay.name,
                         lay.w / static_cast<int>(g.driver.engine().designSize().width));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScorePlates, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<PlatedScreen>& info) { return std::string(info.param.id); });
