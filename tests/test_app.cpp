// Start-up, the design resolution, scene flow and the object registry.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "GameFixture.h"
#include "bv/core/Error.h"
#include "scenes/LogoScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;
using bv::test::device;
using bv::test::Game;

TEST(DesignResolution, ChosenByModelAndScreenHeight) {
    struct Case {
        double w, h;
        const char* model;
        Size design;
    };
    const Case cases[] = {
        {640, 960, "iphone", {640, 960}},    {640, 1136, "iphone", {640, 1136}}, {750, 1334, "iphone", {640, 1136}},
        {768, 1024, "ipad", {768, 1024}},    {1536, 2048, "ipad", {768, 1024}},  {640, 960, "ipad", {768, 1024}},
        {720, 1280, "android", {640, 1136}}, {640, 960, "android", {640, 1136}}, {640, 960, "desktop", {640, 1136}},
        {960, 640, "iphone", {640, 1136}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseDesignResolution({c.w, c.h}, c.model), c.design) << c.model << " " << c.w << "x" << c.h;
}

TEST(StartUp, SetsTheFrameIntervalAndSearchPath) {
    Game game;
    game.start();
    EXPECT_DOUBLE_EQ(game.driver.engine().frameInterval(), 0.01);
    const auto& paths = game.driver.engine().files().searchPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0].find("/res/"), std::string::npos);
    EXPECT_NE(paths[1].find("/res/UI/"), std::string::npos);
    // Bare names resolve along the path: a round asset from res/, a menu asset from res/UI/.
    EXPECT_FALSE(game.driver.engine().files().fullPathForFilename("bbb.png").empty());
    EXPECT_FALSE(game.driver.engine().files().fullPathForFilename("mainLy1.json").empty());
    EXPECT_TRUE(game.app->_isPlayingMusic);
    EXPECT_TRUE(game.app->_first);
}

TEST(StartUp, AndroidShowsTheSplashForHalfASecond) {
    Game game(device(TargetPlatform::Android, 720, 1280));
    game.start();
    auto* logo = game.running<LogoScene>();
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->getChildren().size(), 1u);
    EXPECT_EQ(logo->getChildren()[0]->getPosition(), (Vec2{320, 568}));
    auto& director = game.driver.engine().director();
    game.driver.step(49);  // 0.49 s after entering
    EXPECT_FALSE(director.isReplacing());
    game.driver.step(1);  // 0.5 s: the title is asked for
    EXPECT_TRUE(director.isReplacing());
    EXPECT_NE(game.running<LogoScene>(), nullptr);
    game.driver.step(1);  // and swapped in at the next frame
    EXPECT_NE(game.running<TitleScene>(), nullptr);
}

TEST(StartUp, OtherPlatformsOpenOnTheTitleScreen) {
    for (auto t : {TargetPlatform::IPhone, TargetPlatform::IPad, TargetPlatform::Other}) {
        Game game(device(t));
        game.start();
        EXPECT_NE(game.running<TitleScene>(), nullptr);
    }
}

TEST(StartUp, PicksTheDesignResolutionForTheDevice) {
    struct Case {
        TargetPlatform target;
        int w, h;
        Size design;
    };
    const Case cases[] = {{TargetPlatform::IPad, 1536, 2048, {768, 1024}},
                          {TargetPlatform::IPhone, 640, 960, {640, 960}},
                          {TargetPlatform::Android, 720, 1280, kTallDesign},
                          {TargetPlatform::Other, 640, 960, kTallDesign}};
    for (const auto& c : cases) {
        Game game(device(c.target, c.w, c.h));
        EXPECT_EQ(game.driver.engine().designSize(), c.design) << c.w << "x" << c.h;
    }
}

TEST(StartUp, AConfigurationThatCannotBeLoadedIsReportedAndBuildsNoApp) {
    HeadlessDriver driver;
    RecordingBridge bridge;
    const std::function<Config()> loaders[] = {
        []() -> Config { raiseError("no store links in this build"); },
        []() -> Config { throw std::runtime_error("no store links in this build"); },
    };
    for (const auto& load : loaders) {
        driver.log().lines.clear();
        EXPECT_EQ(buildApp(driver.engine(), bridge, load), nullptr);
        const auto& lines = driver.log().lines;
        size_t header = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == "ERROR: no store links in this build") header = i;
        ASSERT_LT(header, lines.size());
        ASSERT_GE(header, 1u);
        EXPECT_EQ(lines[header - 1].text, std::string(40, '-'));
        ASSERT_LT(header + 1, lines.size());
        EXPECT_EQ(lines[header + 1].text, "");
        EXPECT_EQ(lines.back().text, std::string(40, '-'));
    }
}

TEST(StartUp, SoundStartsOnWhateverWasStored) {
    Game game;
    game.driver.engine().settings().setBool("ISPLAYINGMUSIC", false);
    auto again = std::make_unique<MyApp>(game.driver.engine(), game.bridge, game.config);
    EXPECT_TRUE(again->_isPlayingMusic);
}

TEST(Registry, RegistersOnceAndReportsMisuse) {
    Game game;
    MyApp& app = *game.app;
    EXPECT_FALSE(app.isObjectExists(MyApp::INSTANCE_HTTP));
    EXPECT_FALSE(app.isObjectExists("never"));
    EXPECT_FALSE(app.isObjectExists("never"));  // asking changes nothing
    // The title screen registers the promotion client.
    game.start();
    ASSERT_TRUE(app.isObjectExists("http"));
    const auto first = app.getObject(MyApp::INSTANCE_HTTP);
    EXPECT_TRUE(game.driver.log().contains("create http"));

    // Misuse ends the handler and is reported; the first object stays.
    struct Other : AppObject {};
    EXPECT_FALSE(guarded([&] { app.setObject(MyApp::INSTANCE_HTTP, std::make_shared<Other>()); }));
    EXPECT_TRUE(game.driver.log().contains("ERROR: MyApp:setObject() - id \"http\" already exists"));
    EXPECT_EQ(app.getObject("http"), first);

    EXPECT_FALSE(guarded([&] { app.getObject("nothing"); }));
    EXPECT_TRUE(game.driver.log().contains("ERROR: MyApp:getObject() - id \"nothing\" not exists"));
    EXPECT_FALSE(app.isObjectExists("nothing"));
}

TEST(ErrorReport, CarriesTheStackOfTheRaisingFunction) {
    Game game;
    game.start();
    EXPECT_FALSE(guarded([&] { game.app->getObject("missing"); }));
    const auto& lines = game.driver.log().lines;
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.rfind("ERROR: ", 0) == 0) header = i;
    ASSERT_LT(header, lines.size());
    ASSERT_GE(header, 1u);
    EXPECT_EQ(lines[header - 1].text, std::string(40, '-'));
    ASSERT_LT(header + 2, lines.size());
    EXPECT_EQ(lines[header + 1].text, "");
    // The first frame shown is the raising function, not the report.
    EXPECT_NE(lines[header + 2].text.find("getObject"), std::string::npos) << lines[header + 2].text;
    bool closed = false;
    for (size_t i = header + 2; i < lines.size(); ++i) closed |= lines[i].text == std::string(40, '-');
    EXPECT_TRUE(closed);
}
