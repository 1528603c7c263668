// Sprites, labels and widgets: assets that are missing, text the fonts lack,
// image buttons, and layout files read into widget trees.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/flow/Director.h"
#include "bv/render/RenderTexture.h"
#include "bv/scene/Label.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"
#include "bv/scene/Widgets.h"
#include "headless/HeadlessDriver.h"

using namespace bv;

namespace {

// Fixture for the widget tests. Each test gets its own headless engine with a scene already
// running on its director, so a test body only has to add nodes to the scene, feed touches or
// render through the driver, then read pixels, log lines or node state.
class WidgetTest : public ::testing::Test {
protected:
    HeadlessDriver driver;
    // A reference into driver, so driver has to stay declared above it: members are initialised in
    // declaration order.
    Engine& e = driver.engine();
    std::shared_ptr<Scene> scene;
    void SetUp() override {
        // Bare image names in the tests resolve through these two folders. bbb.png is found in the
        // first and the button art in the second, so dropping either leaves sprites without an
        // image.
        e.files().addSearchPath("res/");
        e.files().addSearchPath("res/UI/");
        scene = Scene::create();
        e.director().runWithScene(scene);
        driver.step(1);
    }
    // Returns the full path because the tests look for it inside log lines and error messages. The
    // check is an EXPECT since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    std::string writeFile(const std::string& name, const std::string& content) {
        const std::string path = driver.writableDir() + name;
        EXPECT_TRUE(e.files().writeBytes(path, content.data(), content.size()));
        return path;
    }
};

}  // namespace

TEST_F(WidgetTest, AMissingImageIsLoggedOnceAndGivesAnEmptySprite) {
    auto a = Sprite::create("no-such-image.png");
    auto b = Sprite::create("no-such-image.png");
    EXPECT_EQ(a->image(), nullptr);
    EXPECT_EQ(a->getContentSize(), (Size{0, 0}));
    scene->addChild(a);
    scene->addChild(b);
    driver.render();  // draws nothing, and does not fail
    // The count is taken after two creations and a render, so neither a second request for the
    // same name nor drawing the empty sprites may log again.
    EXPECT_EQ(driver.log().count("image not found: no-such-image.png"), 1u);
    // A file that is there but is no picture.
    const std::string junk = writeFile("junk.png", "not a picture");
    // The file is found but cannot be decoded, which gives the same null image as a missing file
    // but a different log message.
    EXPECT_EQ(Sprite::create(junk)->image(), nullptr);
    EXPECT_TRUE(driver.log().contains("image unreadable: " + junk));
}

TEST_F(WidgetTest, SpritesFindAssetsAlongTheSearchPathInOrder) {
    auto round = Sprite::create("bbb.png");           // in res/
    auto menu = Sprite::create("Bt_KtKaiShi01.png");  // in res/UI/
    ASSERT_NE(round->image(), nullptr);
    ASSERT_NE(menu->image(), nullptr);
    EXPECT_EQ(round->getContentSize(), (Size{60, 60}));
    EXPECT_EQ(round->getAnchorPoint(), (Vec2{0.5, 0.5}));
    EXPECT_EQ(e.files().fullPathForFilename("bbb.png"), e.files().resourceRoot() + "res/bbb.png");
}

TEST_F(WidgetTest, LabelsMeasureTheirTextAndFallBackForChinese) {
    auto latin = Label::createWithSystemFont("TAP&HOLD", "Arial-BoldMT", 30);
    auto chinese = Label::createWithSystemFont("点击或长按", "Arial-BoldMT", 30);
    EXPECT_GT(latin->getContentSize().width, 60);
    // Five characters at size 30 come to about 150 if each fills a square, so 100 leaves room for
    // differences in font metrics.
    EXPECT_GT(chinese->getContentSize().width, 100);
    // This has to run before the unsupported text below is made, because that text puts the same
    // phrase in the log.
    EXPECT_FALSE(driver.log().contains("has no glyph"));
    // Bold is wider than regular for the same text.
    auto regular = Label::createWithSystemFont("TAP&HOLD", "Arial", 30);
    EXPECT_GT(latin->getContentSize().width, regular->getContentSize().width);
    // Text in a script the fonts lack is logged, and the game goes on.
    auto missing = Label::createWithSystemFont("\xf0\x9f\x82\xa1 \xe1\x8e\xa0", "Arial", 30);
    scene->addChild(missing);
    // Drawing comes before the log is read, so the check holds whether the lack is noticed on
    // creation or on drawing.
    driver.render();
    EXPECT_TRUE(driver.log().contains("has no glyph"));
}

TEST_F(WidgetTest, LabelTextIsDrawnInItsColour) {
    auto bg = LayerColor::create({255, 255, 255, 255}, 640, 1136);
    scene->addChild(bg);
    auto label = Label::createWithSystemFont("WWWWWW", "Arial-BoldMT", 80);
    label->setTextColor({228, 17, 105, 255});
    label->setPosition(320, 568);
    scene->addChild(label);
    driver.render();
    int pink = 0;
    for (int x = 200; x < 440; ++x) {
        const Color4B c = driver.pixelAt({static_cast<double>(x), 568});
        // Adds 1 for each pixel near the text colour. (228, 17, 105) passes every bound, while the
        // white background fails on green, 255 against 60. The margins let slightly blended edge
        // pixels count too.
        pink += c.r > 200 && c.g < 60 && c.b > 80 && c.b < 130;
    }
    EXPECT_GT(pink, 20);
}

TEST_F(WidgetTest, RenderTextureCapturesAndSavesAPicture) {
    // Covers only the left half of the 640-wide scene, so the capture has both a painted and an
    // unpainted side to sample.
    auto l = LayerColor::create({10, 200, 30, 255}, 320, 1136);
    scene->addChild(l);
    auto rt = RenderTexture::create(64, 114);
    ASSERT_NE(rt, nullptr);
    rt->renderScene(*scene);
    // The scene is scaled down to fit the texture: 640 units over 64 pixels is 10 units per pixel.
    // Pixel x 10 therefore shows scene x of about 100, inside the layer, and pixel x 50 shows
    // about 500, where nothing is drawn and the result is opaque black.
    EXPECT_EQ(rt->image()->pixel(10, 50), (Color4B{10, 200, 30, 255}));
    EXPECT_EQ(rt->image()->pixel(50, 50), (Color4B{0, 0, 0, 255}));
    const std::string path = driver.writableDir() + "shot.png";
    EXPECT_TRUE(rt->saveToFile(path));
    EXPECT_TRUE(e.files().isFileExist(path));
    // Saving does not create missing folders. It reports the failure by returning false.
    EXPECT_FALSE(rt->saveToFile(driver.writableDir() + "no/such/dir/shot.png"));
}

TEST_F(WidgetTest, ButtonShowsPressedWhileHeldAndClicksOnlyWhenReleasedOnIt) {
    auto b = Button::create("button_yes.png", "button_yes_P.png");
    b->setPosition(320, 568);
    scene->addChild(b);
    std::vector<TouchEventType> events;
    int clicks = 0;
    b->addTouchEventListener([&](Button*, TouchEventType t) { events.push_back(t); });
    b->setClickCallback([&](Button*) { ++clicks; });
    // The button's images are compared with these pointers, which relies on loadImage giving the
    // same ImagePtr each time it is asked for the same name.
    const ImagePtr normal = e.loadImage("button_yes.png"), pressed = e.loadImage("button_yes_P.png");

    driver.touchBegan({320, 568});
    EXPECT_EQ(b->image(), pressed);
    driver.touchMoved({900, 900});  // off the button: normal again, still its touch
    EXPECT_EQ(b->image(), normal);
    // The button is 200 by 76 around (320, 568), so it spans x 220 to 420 and y 530 to 606. This
    // point is back inside, and the same touch presses it again.
    driver.touchMoved({330, 570});
    EXPECT_EQ(b->image(), pressed);
    driver.touchEnded({330, 570});
    EXPECT_EQ(b->image(), normal);
    EXPECT_EQ(clicks, 1);

    driver.touchBegan({320, 568});
    driver.touchEnded({10, 10});  // released elsewhere
    EXPECT_EQ(clicks, 1);
    // A release on the button ends as Ended and a release off it as Canceled. The second touch has
    // no Moved, because the driver went straight from touchBegan to touchEnded.
    EXPECT_EQ(events,
              (std::vector<TouchEventType>{TouchEventType::Began, TouchEventType::Moved, TouchEventType::Moved,
                                           TouchEventType::Ended, TouchEventType::Began, TouchEventType::Canceled}));

    // A touch belongs to the widget it began on, so sliding onto the button and letting go there
    // must not click.
    driver.touchBegan({10, 10});  // never on it
    driver.touchEnded({320, 568});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->getContentSize(), (Size{200, 76}));
}

TEST_F(WidgetTest, DisabledHiddenOrPausedButtonsTakeNoTouch) {
    auto b = Button::create("button_no.png");
    b->setPosition(320, 568);
    scene->addChild(b);
    int began = 0;
    b->addTouchEventListener([&](Button*, TouchEventType t) { began += t == TouchEventType::Began; });
    // Each obstacle is lifted before the next is set, so every one of the three taps is blocked
    // for a single reason.
    b->setTouchEnabled(false);
    driver.tap({320, 568});
    b->setTouchEnabled(true);
    b->setVisible(false);
    driver.tap({320, 568});
    b->setVisible(true);
    b->pause();
    driver.tap({320, 568});
    EXPECT_EQ(began, 0);
    b->resume();
    // The same tap now gets through, which shows that the zero above came from the blocked states
    // and not from a tap that missed.
    driver.tap({320, 568});
    EXPECT_EQ(began, 1);
}

TEST_F(WidgetTest, ATouchEnabledImageSwallowsTouchesOnItOnly) {
    std::vector<std::string> heard;
    auto beneath = Button::create("button_no.png");
    beneath->setPosition(320, 568);
    beneath->addTouchEventListener([&](Button*, TouchEventType t) {
        // A tap also produces an end event, so only Began is recorded and one tap adds one entry.
        if (t == TouchEventType::Began) heard.push_back("beneath");
    });
    scene->addChild(beneath, 1);
    auto cover = ImageView::create("pinfenBg.png");
    cover->setPosition(320, 568);
    // The cover has no listener of its own. Being touch enabled and higher in z order is enough to
    // keep the tap from the button below.
    cover->setTouchEnabled(true);
    scene->addChild(cover, 2);
    driver.tap({320, 568});
    EXPECT_TRUE(heard.empty());
    // The cover stays enabled and on top but no longer lies under the tap, so the touch reaches
    // the button.
    cover->setPosition(320, 1000);
    driver.tap({320, 568});
    EXPECT_EQ(heard, std::vector<std::string>{"beneath"});
}

TEST_F(WidgetTest, LayoutFilesBecomeWidgetTrees) {
    const std::string path = writeFile("layout.json", R"({
      "designSize": [640, 1136],
      "root": {"kind": "panel", "name": "root", "tag": 3, "position": [0, 0], "anchor": [0, 0], "size": [640, 1136],
        "children": [
          {"kind": "sprite", "name": "logo", "image": "Sp_KtBiaoTi01.png", "position": [320, 900], "z": 2,
           "scale": 0.5, "visible": false},
          {"kind": "button", "name": "go", "normal": "Bt_KtKaiShi01.png", "pressed": "Bt_KtKaiShi01_P.png",
           "position": [100, 200], "anchor": [0, 0],
           "children": [{"kind": "panel", "name": "inner", "position": [5, 6]}]}
        ]}})");
    auto root = loadLayout(path);
    EXPECT_EQ(root->getTag(), 3);
    EXPECT_EQ(root->getContentSize(), (Size{640, 1136}));
    EXPECT_EQ(root->getAnchorPoint(), (Vec2{0, 0}));
    // The result is a raw pointer into the tree, so root must be kept alive while it is used. The
    // path is passed along for use in error reports.
    auto* logo = requireWidget<ImageView>(root.get(), "logo", path);
    EXPECT_EQ(logo->getPosition(), (Vec2{320, 900}));
    // The layout gives no anchor for this sprite, so the default centre applies.
    EXPECT_EQ(logo->getAnchorPoint(), (Vec2{0.5, 0.5}));
    EXPECT_EQ(logo->getLocalZOrder(), 2);
    EXPECT_EQ(logo->getScaleX(), 0.5);
    EXPECT_FALSE(logo->isVisible());
    auto* go = requireWidget<Button>(root.get(), "go", path);
    EXPECT_EQ(go->getAnchorPoint(), (Vec2{0, 0}));
    EXPECT_EQ(go->normalImage(), "Bt_KtKaiShi01.png");
    // Buttons can hold children in a layout just as panels can.
    EXPECT_NE(go->getChildByName("inner"), nullptr);
    // Asking for a widget of the wrong kind is a packaging fault too.
    EXPECT_FALSE(guarded([&] { requireWidget<Button>(root.get(), "logo", path); }));
    // The logo exists but is an image, not a button. guarded turns the failure into a false result
    // and the reason ends up in the log.
    EXPECT_TRUE(driver.log().contains("widget \"logo\" is not of the kind"));
}

TEST_F(WidgetTest, MalformedLayoutsNameTheFileAndTheFault) {
    struct Case {
        const char* content;
        const char* says;
    };
    // Each entry breaks one rule. The second is valid JSON but not an object, and is reported as
    // lacking a root. The empty quotes in some messages are the widget's name, which those layouts
    // leave out.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[1, 2]", "lacks \"root\""},
        {R"({"root": {"name": "x"}})", "lacks \"kind\""},
        {R"({"root": {"kind": "panel", "position": [1]}})", "\"position\" must be [x, y]"},
        {R"({"root": {"kind": "panel", "tag": "three"}})", "\"tag\" of \"\" must be an integer"},
        {R"({"root": {"kind": "sprite"}})", "lacks \"image\""},
        {R"({"root": {"kind": "panel", "children": {}}})", "\"children\" of \"\" must be a list"},
    };
    for (const auto& c : cases) {
        const std::string path = writeFile("bad.json", c.content);
        // Stays empty if nothing is thrown, so a layout that is wrongly accepted fails both
        // searches below.
        std::string message;
        try {
            loadLayout(path);
        } catch (const GameError& err) {
            message = err.what();
        }
        EXPECT_NE(message.find(path), std::string::npos) << c.content;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.content << " -> " << message;
    }
    std::string missing;
    try {
        loadLayout("mainLy9.json");
    } catch (const GameError& err) {
        missing = err.what();
    }
    // The whole message is compared here, and it carries the name as it was asked for.
    EXPECT_EQ(missing, "layout \"mainLy9.json\" not found");
}

// What is made for an engine is made with that engine's services, whichever
// engine happens to be the running one, and keeps them.
TEST(EngineOwnedNodes, NodesMadeForAnEngineUseItsServicesNotTheRunningOnes) {
    HeadlessDriver mine;
    Engine& e = mine.engine();
    e.files().addSearchPath("res/");
    e.files().addSearchPath("res/UI/");
    auto scene = Scene::create();
    e.director().runWithScene(scene);
    mine.step(1);
    // Held by pointer so that it can be destroyed partway through the test, leaving no running
    // engine.
    auto other = std::make_unique<HeadlessDriver>();  // now the running engine
    ASSERT_EQ(&Engine::current(), &other->engine());

    EXPECT_NE(Sprite::create(e, "bbb.png")->image(), nullptr);
    // The same name without an engine argument goes to the running engine, and the failure is
    // logged there and not in mine.
    EXPECT_EQ(Sprite::create("bbb.png")->image(), nullptr);  // the running engine has no search path
    EXPECT_TRUE(other->log().contains("image not found: bbb.png"));
    EXPECT_FALSE(mine.log().contains("image not found"));

    auto button = Button::create(e, "button_yes.png", "button_yes_P.png");
    EXPECT_EQ(button->image(), e.loadImage("button_yes.png"));
    button->loadTextureNormal("bbb.png");  // later images come through the same engine
    EXPECT_EQ(button->image(), e.loadImage("bbb.png"));
    EXPECT_NE(ImageView::create(e, "Bt_KtKaiShi01.png")->image(), nullptr);
    const std::string layout = mine.writableDir() + "layout.json";
    const std::string json =
        R"({"root": {"kind": "panel", "children": [{"kind": "sprite", "name": "logo", "image": "bbb.png"}]}})";
    ASSERT_TRUE(e.files().writeBytes(layout, json.data(), json.size()));
    // The tree returned by loadLayout is a temporary that lives until the end of this full
    // expression, so the pointer from requireWidget may be used here but must not be stored.
    EXPECT_NE(requireWidget<ImageView>(loadLayout(e, layout).get(), "logo", layout)->image(), nullptr);
    EXPECT_FALSE(mine.log().contains("image not found"));

    auto rt = RenderTexture::create(e, 8, 8);
    ASSERT_NE(rt, nullptr);
    auto square = LayerColor::create({10, 200, 30, 255}, 8, 8);
    // The square's 8 units cover the texture's 8 pixels one for one, so pixel (4, 4) lies inside
    // it. Scaled down from a full screen as renderScene does, it would be far too small to reach
    // that pixel.
    rt->renderPixels(*square);
    EXPECT_EQ(rt->image()->pixel(4, 4), (Color4B{10, 200, 30, 255}));

    // With no engine running at all, a label made for this one still has a
    // size and is drawn.
    auto label = Label::createWithSystemFont(e, "WWWW", "Arial-BoldMT", 80);
    // Destroying the running engine does not hand the role back to mine. The label was made
    // beforehand and has to be measured and drawn through the engine it was given.
    other.reset();
    ASSERT_FALSE(Engine::hasCurrent());
    EXPECT_GT(label->getContentSize().width, 100);
    label->setPosition(320, 568);
    scene->addChild(label);
    mine.render();
    int white = 0;
    // No text colour is set, so this counts the label's default bright text against the dark empty
    // scene along one row of 200 pixels.
    for (int x = 220; x < 420; ++x) white += mine.pixelAt({static_cast<double>(x), 568}).r > 200;
    EXPECT_GT(white, 20);
}

TEST(EngineOwnedNodes, AScenePutOnTheDirectorTakesItsLogicalScreen) {
    Director director;
    director.setDesignSize({320, 480});
    // No engine is running at this point and the director stands alone, so the scene starts with
    // no size and can only get one from the director.
    auto s = Scene::create();
    EXPECT_EQ(s->getContentSize(), (Size{0, 0}));
    director.replaceScene(s);
    EXPECT_EQ(s->getContentSize(), (Size{320, 480}));

    HeadlessDriver driver;
    // Here the size is set on the engine, and has to reach the scene through the engine's own
    // director.
    driver.engine().setDesignResolution({768, 1024});
    auto t = Scene::create();
    driver.engine().director().runWithScene(t);
    EXPECT_EQ(t->getContentSize(), (Size{768, 1024}));
}
