// The desktop program's own decisions: which renderer draws, what the command
// line asks for, where the files go, and what is cleared before a frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "Layers.h"
#include "bv/core/Engine.h"
#include "bv/scene/Label.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"
#include "desktop/CommandLine.h"
#include "desktop/DataDirectory.h"
#include "desktop/RendererChoice.h"
#include "desktop/X11Display.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"
#include "render/Render.h"
#include "render/Screen.h"

using namespace bv;
using bv::test::layerAt;
namespace fs = std::filesystem;

TEST(RendererChoice, CPURasterisersGetTheSoftwarePathAndGPUsTheAcceleratedOne) {
    struct Case {
        const char* glRenderer;
        RendererMode want;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", RendererMode::Software},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", RendererMode::Software},
        {"Gallium 0.4 on softpipe", RendererMode::Software},
        {"Mesa DRI Intel(R) Ivybridge Mobile / swrast", RendererMode::Software},
        {"Google SwiftShader", RendererMode::Software},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
         RendererMode::Software},
        {"Software Rasterizer", RendererMode::Software},
        {"Apple Software Renderer", RendererMode::Software},
        {"GDI Generic", RendererMode::Software},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RendererMode::Accelerated},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", RendererMode::Accelerated},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", RendererMode::Accelerated},
        {"virgl (Intel(R) UHD Graphics 630)", RendererMode::Accelerated},
        {"Apple M1", RendererMode::Accelerated},
        // No context could be made: SDL picks as it always has.
        {"", RendererMode::Auto},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseRenderer(RendererMode::Auto, c.glRenderer), c.want) << c.glRenderer;
}

TEST(RendererChoice, AForcedModeWinsOverWhatOpenGLSays) {
    for (const char* gl : {"llvmpipe (LLVM 15.0.6, 256 bits)", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", ""}) {
        EXPECT_EQ(chooseRenderer(RendererMode::Software, gl), RendererMode::Software) << gl;
        EXPECT_EQ(chooseRenderer(RendererMode::Accelerated, gl), RendererMode::Accelerated) << gl;
    }
    RendererMode m = RendererMode::Auto;
    EXPECT_TRUE(parseRendererMode("Software", m));
    EXPECT_EQ(m, RendererMode::Software);
    EXPECT_TRUE(parseRendererMode("accelerated", m));
    EXPECT_EQ(m, RendererMode::Accelerated);
    EXPECT_FALSE(parseRendererMode("opengl", m));
    EXPECT_EQ(m, RendererMode::Accelerated);  // a refused text changes nothing
}

// The OpenGL probe's answer, kept between starts while the driver stays.
TEST(RendererChoice, TheProbesAnswerIsKeptWhileDriverAndDisplayStay) {
    EXPECT_EQ(glProbeCacheFile("/xdg/cache", "/home/u"), "/xdg/cache/bv/opengl-probe");
    EXPECT_EQ(glProbeCacheFile("relative", "/home/u"), "/home/u/.cache/bv/opengl-probe");
    EXPECT_EQ(glProbeCacheFile(nullptr, nullptr), "");

    const std::string display = "x11 :5 The X.Org Foundation 12101007 GLX\n";
    struct Case {
        const char* change;
        std::function<void(const fs::path& dir, std::string& display)> apply;
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&, std::string&) {}, true},
        {"a driver library rewritten",
         [](const fs::path& dir, std::string&) {
             std::ofstream(dir / "libGLX_vendor.so.0", std::ios::app) << "newer build";
         },
         false},
        {"a driver library touched only",
         [](const fs::path& dir, std::string&) {
             const auto t = fs::last_write_time(dir / "libGLX_vendor.so.0");
             fs::last_write_time(dir / "libGLX_vendor.so.0", t + std::chrono::seconds(5));
         },
         false},
        {"a driver library gone", [](const fs::path& dir, std::string&) { fs::remove(dir / "dri_driver.so"); }, false},
        {"another display",
         [](const fs::path&, std::string& d) { d = "x11 :0 The X.Org Foundation 12101007 GLX DRI3\n"; }, false},
        {"a damaged cache file",
         [](const fs::path& dir, std::string&) {
             std::ofstream(dir / "cache" / "bv" / "opengl-probe", std::ios::app) << "garbage line\n";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ScratchDir dir;
        std::ofstream(dir / "libGLX_vendor.so.0") << "driver";
        std::ofstream(dir / "dri_driver.so") << "dri";
        const std::string file = glProbeCacheFile((dir / "cache").c_str(), nullptr);
        GLProbe probe{"llvmpipe (LLVM 15.0.6, 256 bits)",
                      {(dir / "libGLX_vendor.so.0").string(), (dir / "dri_driver.so").string()}};
        ASSERT_TRUE(keepGLRenderer(file, display, probe));
        std::string nowDisplay = display;
        c.apply(dir.path(), nowDisplay);
        const auto kept = cachedGLRenderer(file, nowDisplay);
        EXPECT_EQ(kept.has_value(), c.kept);
        if (c.kept && kept) {
            EXPECT_EQ(*kept, probe.renderer);
        }
        // No temporary file is left beside it.
        for (const auto& e : fs::directory_iterator(dir / "cache" / "bv"))
            EXPECT_EQ(e.path().filename(), "opengl-probe");
    }
    // Nothing is kept of a probe that found no OpenGL, nor without a display.
    ScratchDir dir;
    std::ofstream(dir / "lib.so") << "x";
    const std::string file = (dir / "probe").string();
    EXPECT_FALSE(keepGLRenderer(file, display, GLProbe{"", {(dir / "lib.so").string()}}));
    EXPECT_FALSE(keepGLRenderer(file, "", GLProbe{"llvmpipe", {(dir / "lib.so").string()}}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(cachedGLRenderer(file, display).has_value());
}

TEST(CommandLineTest, OptionsAndRefusals) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        RendererMode renderer;
    };
    const Case cases[] = {
        {{}, A::Play, RendererMode::Auto},
        {{"--help"}, A::Help, RendererMode::Auto},
        {{"-h"}, A::Help, RendererMode::Auto},
        {{"--version"}, A::Version, RendererMode::Auto},
        {{"--renderer=software", "--version"}, A::Version, RendererMode::Software},
        {{"--renderer=software"}, A::Play, RendererMode::Software},
        {{"--renderer", "accelerated"}, A::Play, RendererMode::Accelerated},
        {{"--renderer"}, A::Refuse, RendererMode::Auto},
        {{"--renderer=vulkan"}, A::Refuse, RendererMode::Auto},
        {{"--fullscreen"}, A::Refuse, RendererMode::Auto},
        {{"-x", "--help"}, A::Refuse, RendererMode::Auto},
        {{"level2"}, A::Refuse, RendererMode::Auto},
    };
    for (const auto& c : cases) {
        const CommandLine cl = parseCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(cl.action, c.action) << joined;
        EXPECT_EQ(cl.renderer, c.renderer) << joined;
        EXPECT_EQ(cl.action == A::Refuse, !cl.problem.empty()) << joined;
    }
    EXPECT_NE(parseCommandLine({"--fullscreen"}).problem.find("--fullscreen"), std::string::npos);
    // What was given is named escaped, as log lines escape server text.
    const std::pair<std::vector<std::string>, std::string> named[] = {
        {{"--\xff\x1b[2J\nforged"}, "unknown option '--\\xff\\x1b[2J\\nforged'"},
        {{"--renderer=\x1b]0;t\x07"}, "unknown renderer '\\x1b]0;t\\x07'"},
    };
    for (const auto& [args, problem] : named)
        EXPECT_EQ(parseCommandLine(args).problem.substr(0, problem.size()), problem);
}

TEST(CommandLineTest, PacingIsGivenOrLeftUnset) {
    struct Case {
        std::vector<std::string> args;
        std::optional<FramePacing> pacing;
        bool refused;
    };
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"--pacing=fixed"}, FramePacing::Fixed, false},
        {{"--pacing", "FIXED"}, FramePacing::Fixed, false},
        {{"--pacing=display"}, FramePacing::Display, false},
        {{"--pacing=fixed", "--renderer=software"}, FramePacing::Fixed, false},
        {{"--pacing"}, std::nullopt, true},
        {{"--pacing="}, std::nullopt, true},
        {{"--pacing=100"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const CommandLine cl = parseCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(cl.action == CommandLine::Action::Refuse, c.refused) << joined;
        if (!c.refused) {
            EXPECT_EQ(cl.pacing, c.pacing) << joined;
        }
    }
    EXPECT_EQ(parseCommandLine({"--pacing=100"}).problem, "unknown pacing '100' (it is display or fixed)");
}

TEST(RendererChoice, TheSoftwareRendererIsAskedForByTheModeOrBySdlsOwnSetting) {
    struct Case {
        RendererMode mode;
        const char* renderDriver;  // SDL_RENDER_DRIVER
        bool software;
    };
    const Case cases[] = {
        {RendererMode::Software, nullptr, true},  {RendererMode::Auto, "software", true},
        {RendererMode::Auto, "Software", true},   {RendererMode::Accelerated, "software", true},
        {RendererMode::Auto, nullptr, false},     {RendererMode::Auto, "", false},
        {RendererMode::Auto, "opengl", false},    {RendererMode::Accelerated, "opengles2", false},
        {RendererMode::Auto, "softwarex", false}, {RendererMode::Software, "opengl", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(softwareRendererAsked(c.mode, c.renderDriver), c.software)
            << rendererModeName(c.mode) << " " << (c.renderDriver ? c.renderDriver : "(unset)");
}

TEST(DataDirectoryTest, CandidatesFollowTheXdgRulesThenAPrivateTemporaryOne) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* tmp;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"/x/data", "/home/p", nullptr, {"/x/data/bv/", "/home/p/.local/share/bv/", "/tmp/bv-1000/"}},
        {"/x/data/", "/home/p", "/var/tmp", {"/x/data/bv/", "/home/p/.local/share/bv/", "/var/tmp/bv-1000/"}},
        {nullptr, "/home/p", nullptr, {"/home/p/.local/share/bv/", "/tmp/bv-1000/"}},
        {"", "/home/p", "", {"/home/p/.local/share/bv/", "/tmp/bv-1000/"}},
        // A relative XDG_DATA_HOME is not to be used.
        {"data", "/home/p", nullptr, {"/home/p/.local/share/bv/", "/tmp/bv-1000/"}},
        {"/home/p/.local/share", "/home/p", nullptr, {"/home/p/.local/share/bv/", "/tmp/bv-1000/"}},
        {nullptr, nullptr, nullptr, {"/tmp/bv-1000/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataDirectoryCandidates(c.xdg, c.home, c.tmp, 1000), c.want)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

namespace {
class DataDirectoryPick : public ::testing::Test {
protected:
    ScratchDir scratch{"bv-datadir"};
    const std::string root = scratch.string();
    unsigned uid = static_cast<unsigned>(getuid());
    void SetUp() override {
        std::ofstream(root + "/file") << "x";
        fs::create_directory(root + "/shared");
        fs::permissions(root + "/shared", fs::perms::all | fs::perms::sticky_bit);
    }
    DataDirectory pick(const std::vector<std::string>& candidates) {
        return pickDataDirectory(candidates, root + "/shared", uid);
    }
};
}  // namespace

TEST_F(DataDirectoryPick, TheFirstUsableCandidateIsMadeAndTheRefusalSaysWhy) {
    // A path through a regular file cannot be made, even by root.
    const DataDirectory d = pick({root + "/file/data/bv/", root + "/home/.local/share/bv/"});
    EXPECT_EQ(d.path, root + "/home/.local/share/bv/");
    EXPECT_TRUE(fs::is_directory(d.path));
    EXPECT_NE(d.refused.find(root + "/file/data/bv/"), std::string::npos) << d.refused;
    EXPECT_NE(d.refused.find("Not a directory"), std::string::npos) << d.refused;

    const DataDirectory first = pick({root + "/home/.local/share/bv/", root + "/other/"});
    EXPECT_EQ(first.path, root + "/home/.local/share/bv/");
    EXPECT_EQ(first.refused, "");
}

TEST_F(DataDirectoryPick, ASharedDirectoryIsMadePrivateAndTakenOnlyWhenItIsOurs) {
    const std::string priv = root + "/shared/bv-" + std::to_string(uid) + "/";
    const DataDirectory made = pick({root + "/file/x/", priv});
    EXPECT_EQ(made.path, priv);
    struct stat st {};
    ASSERT_EQ(lstat(priv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's link planted in its place is not followed.
    fs::remove(priv);
    fs::create_directory(root + "/elsewhere");
    fs::create_directory_symlink(root + "/elsewhere", root + "/shared/bv-" + std::to_string(uid));
    const DataDirectory link = pick({priv});
    EXPECT_EQ(link.path, "");
    EXPECT_NE(link.refused.find("not a directory"), std::string::npos) << link.refused;

    // Nor is a directory that others may write into.
    fs::remove(root + "/shared/bv-" + std::to_string(uid));
    fs::create_directory(priv);
    fs::permissions(priv, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    const DataDirectory open = pick({priv});
    EXPECT_EQ(open.path, "");
    EXPECT_NE(open.refused.find("other users"), std::string::npos) << open.refused;
}

TEST(StripClearing, OnlyAnOpaqueLayerOverTheWholeScreenSparesTheClear) {
    const Size design{640, 1136};
    const Viewport vp = fitDesign(design, 480, 800);
    struct Case {
        const char* what;
        std::function<void(Scene&)> build;
        bool covers;
    };
    const Case cases[] = {
        {"a screen-sized opaque layer",
         [](Scene& s) {
             s.addChild(layerAt({1, 2, 3, 255}, 0, 0, 640, 1136), -1);
         },
         true},
        {"a larger one, scaled up from the centre, under a node",
         [](Scene& s) {
             auto ui = Node::create();
             auto bg = LayerColor::create({1, 2, 3, 255}, 640, 1136);
             bg->setScale(1.2);
             ui->addChild(bg, -1);
             s.addChild(ui);
         },
         true},
        {"a translucent layer",
         [](Scene& s) {
             auto l = layerAt({1, 2, 3, 255}, 0, 0, 640, 1136);
             l->setOpacity(200);
             s.addChild(l);
         },
         false},
        {"a layer ten units off to the right",
         [](Scene& s) {
             s.addChild(layerAt({1, 2, 3, 255}, 10, 0, 640, 1136));
         },
         false},
        {"a layer three levels down, too deep to look for",
         [](Scene& s) {
             auto a = Node::create();
             auto b = Node::create();
             b->addChild(layerAt({1, 2, 3, 255}, 0, 0, 640, 1136));
             a->addChild(b);
             s.addChild(a);
         },
         false},
        {"a layer under an invisible parent",
         [](Scene& s) {
             auto ui = Node::create();
             ui->setVisible(false);
             ui->addChild(layerAt({1, 2, 3, 255}, 0, 0, 640, 1136));
             s.addChild(ui);
         },
         false},
        {"no layer at all", [](Scene& s) { s.addChild(Node::create()); }, false},
    };
    for (const auto& c : cases) {
        auto s = Scene::create();
        c.build(*s);
        EXPECT_EQ(coversDesignOpaquely(*s, vp, design), c.covers) << c.what;
    }
}

TEST(StripClearing, StripsAreBlackAndUncoveredAreasClearedWhateverTheTargetHeld) {
    HeadlessOptions o;
    o.screenWidth = 480;
    o.screenHeight = 800;
    for (bool coverWhole : {true, false}) {
        HeadlessDriver d(o);
        Engine& e = d.engine();
        e.setDesignResolution({640, 1136});
        auto s = Scene::create();
        if (coverWhole)
            s->addChild(layerAt({175, 169, 219, 255}, 0, 0, 640, 1136), -1);
        else
            s->addChild(layerAt({175, 169, 219, 255}, 0, 0, 640, 568), -1);  // the lower half
        e.director().runWithScene(s);
        d.step(1);
        // Whatever the last frame left behind.
        SDL_SetRenderTarget(e.screen().renderer, nullptr);
        SDL_SetRenderDrawColor(e.screen().renderer, 255, 0, 0, 255);
        SDL_RenderClear(e.screen().renderer);
        d.render();
        const Color4B black{0, 0, 0, 255}, lilac{175, 169, 219, 255};
        EXPECT_EQ(d.pixel(5, 400), black) << coverWhole;    // left strip
        EXPECT_EQ(d.pixel(474, 400), black) << coverWhole;  // right strip
        EXPECT_EQ(d.pixel(240, 700), lilac) << coverWhole;
        EXPECT_EQ(d.pixel(240, 100), coverWhole ? lilac : black) << coverWhole;
        // Nothing of the last frame is left, not even at the screen's edges.
        int leftovers = 0;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 480; ++x) leftovers += d.pixel(x, y) == Color4B{255, 0, 0, 255};
        EXPECT_EQ(leftovers, 0) << coverWhole;
    }
}

TEST(UnchangedFrames, AFrameLikeTheLastIsSkippedAndAnyChangeIsDrawn) {
    HeadlessDriver d;
    Engine& e = d.engine();
    e.setDesignResolution({640, 1136});
    e.skipUnchangedFrames(true);
    e.files().addSearchPath("res/");  // the fonts
    auto s = Scene::create();
    s->addChild(LayerColor::create({175, 169, 219, 255}, 640, 1136), -1);
    auto box = layerAt({10, 20, 30, 255}, 100, 100, 50, 50);
    s->addChild(box);
    auto label = Label::createWithSystemFont("12", "Arial", 40);
    label->setPosition(320, 800);
    s->addChild(label);
    ASSERT_GT(label->getContentSize().width, 0);
    e.director().runWithScene(s);
    d.step(1);
    auto render = [&] {
        SDL_SetRenderTarget(e.screen().renderer, nullptr);
        return e.render();
    };
    ASSERT_TRUE(render());
    EXPECT_FALSE(render());
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a layer moved by one unit", [&] { box->setPositionX(101); }},
        {"a new text of the same width", [&] { label->setString("13"); }},
        {"a colour",
         [&] {
             box->setColor({10, 20, 31});
         }},
        {"an opacity", [&] { box->setOpacity(254); }},
        {"a node hidden", [&] { box->setVisible(false); }},
        {"the window resized", [&] { e.setScreenPixels(600, 1136); }},
        {"the window's picture lost", [&] { e.redrawAll(); }},
    };
    for (const auto& c : changes) {
        c.make();
        EXPECT_TRUE(render()) << c.what;
        EXPECT_FALSE(render()) << "again after " << c.what;
    }
    // A skipped frame leaves the last picture standing.
    box->setVisible(true);
    ASSERT_TRUE(render());
    SDL_RenderPresent(e.screen().renderer);
    const Color4B before = d.pixelAt({120, 120});
    EXPECT_FALSE(render());
    EXPECT_EQ(d.pixelAt({120, 120}), before);
}

TEST(UnchangedFrames, PreScaledPicturesLookLikeScaledOnes) {
    // A window's frames blit pre-scaled, pre-tinted copies of pictures drawn
    // at a steady size; the picture must come out as when scaled at each draw.
    auto picture = [](bool window) {
        HeadlessDriver d;
        Engine& e = d.engine();
        e.setDesignResolution({640, 1136});
        e.files().addSearchPath("res/");
        e.skipUnchangedFrames(window);
        auto s = Scene::create();
        s->addChild(LayerColor::create({211, 210, 232, 255}, 640, 1136), -1);
        auto sprite = Sprite::create("Sp_KtZhangAi06.png");
        sprite->setPosition(320, 568);
        sprite->setScale(0.63);
        sprite->setColor({200, 90, 40});
        s->addChild(sprite);
        e.director().runWithScene(s);
        d.step(1);
        for (int i = 0; i < 4; ++i) {  // the copy is made after a few frames at one size
            e.redrawAll();
            d.render();
        }
        std::vector<Color4B> px;
        // The sprite's 50 x 50 pixels around the screen's centre.
        for (int y = 544; y < 593; ++y)
            for (int x = 296; x < 345; ++x) px.push_back(d.pixel(x, y));
        return px;
    };
    const auto scaled = picture(false), prescaled = picture(true);
    ASSERT_EQ(scaled.size(), prescaled.size());
    int differ = 0, background = 0;
    for (size_t i = 0; i < scaled.size(); ++i) {
        const Color4B a = scaled[i], b = prescaled[i];
        background += a == Color4B{211, 210, 232, 255};
        // Edges may land a pixel apart; inside, the colours agree closely.
        differ += std::abs(a.r - b.r) > 24 || std::abs(a.g - b.g) > 24 || std::abs(a.b - b.b) > 24;
    }
    EXPECT_LT(background, static_cast<int>(scaled.size()) / 2) << "the sprite is not in the sampled area";
    EXPECT_LT(differ, static_cast<int>(scaled.size()) / 20);
}

TEST(ChangedAreas, RedrawingOnlyTheChangesGivesTheWholeFramesPixels) {
    // A window's software frames redraw only where they differ from the last
    // one; after every change the picture must be, pixel for pixel, the one a
    // whole frame draws. The surface has the window's pixel format.
    HeadlessDriver d;
    Engine& e = d.engine();
    e.files().addSearchPath("res/");
    const Size design{640, 1136};
    const Viewport vp = fitDesign(design, 480, 800);  // strips left and right
    for (bool covered : {true, false}) {
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 480, 800, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(target, nullptr);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(r, nullptr);
        auto s = Scene::create();
        if (covered)
            s->addChild(LayerColor::create({211, 210, 232, 255}, 640, 1136), -1);
        else
            s->addChild(layerAt({175, 169, 219, 255}, 0, 300, 640, 500), -1);
        auto stone = Sprite::create("Sp_KtZhangAi06.png");
        stone->setPosition(200.3, 400.6);
        stone->setScale(0.63);
        stone->setColor({11, 12, 42});
        s->addChild(stone);
        auto ball = Sprite::create("Icon-100.png");
        ball->setPosition(330.7, 420.2);
        ball->setOpacity(230);
        s->addChild(ball);
        auto mirrored = Sprite::create("Sp_KtZhangAi02.png");
        mirrored->setPosition(450.2, 900.4);
        mirrored->setScale(-1, 1);
        s->addChild(mirrored);
        auto growing = Sprite::create("Sp_KtZhangAi04.png");
        growing->setPosition(120, 900);
        s->addChild(growing);
        auto veil = layerAt({30, 30, 60, 128}, 250.5, 380.25, 180, 90);
        s->addChild(veil);
        auto label = Label::createWithSystemFont("12", "Arial", 40);
        label->setPosition(320, 1000);
        s->addChild(label);
        std::shared_ptr<Node> extra;
        struct Step {
            const char* what;
            std::function<void()> make;
        };
        const Step steps[] = {{"a picture moved by a fraction of a pixel", [&] { stone->setPosition(200.9, 400.1); }},
                              {"a picture moved across a blended one", [&] { ball->setPosition(300.35, 401.8); }},
                              {"a tint",
                               [&] {
                                   stone->setColor({40, 12, 42});
                               }},
                              {"an opacity", [&] { ball->setOpacity(120); }},
                              {"a mirrored picture moved", [&] { mirrored->setPosition(440.6, 895.3); }},
                              {"a picture grown", [&] { growing->setScale(1.13); }},
                              {"grown again", [&] { growing->setScale(1.27); }},
                              {"a blended layer moved", [&] { veil->setPosition(262.75, 371.5); }},
                              {"a new text", [&] { label->setString("345"); }},
                              {"a node added",
                               [&] {
                                   extra = Sprite::create("Sp_KtZhangAi05.png");
                                   extra->setPosition(500.5, 200.5);
                                   s->addChild(extra);
                               }},
                              {"a node hidden", [&] { stone->setVisible(false); }},
                              {"a node shown, another removed",
                               [&] {
                                   stone->setVisible(true);
                                   extra->removeFromParent();
                               }},
                              {"a picture at the screen's edge", [&] { ball->setPosition(5.5, 60.25); }},
                              {"two far apart", [&] {
                                   ball->setPosition(600.5, 1100.5);
                                   stone->setPosition(60.5, 80.5);
                               }}};
        FrameMemory changes, whole;
        changes.redrawChangesOnly = true;
        const auto pixels = [&] {
            const auto* p = static_cast<const Uint8*>(target->pixels);
            return std::vector<Uint8>(p, p + static_cast<size_t>(target->pitch) * target->h);
        };
        // Pre-scaled copies are made after a few frames at one size: both ways
        // draw with them from the start.
        for (int i = 0; i < 4; ++i) {
            changes.valid = false;
            ASSERT_TRUE(renderTree(r, *s, vp, design, &changes));
        }
        int partial = 0;
        for (const Step& step : steps) {
            step.make();
            ASSERT_TRUE(renderTree(r, *s, vp, design, &changes)) << step.what;
            partial += !changes.wholeFrame;
            const std::vector<Uint8> drawn = pixels();
            whole.valid = false;
            ASSERT_TRUE(renderTree(r, *s, vp, design, &whole)) << step.what;
            ASSERT_TRUE(whole.wholeFrame);
            const std::vector<Uint8> expected = pixels();
            size_t differ = 0;
            for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != expected[i];
            EXPECT_EQ(differ, 0u) << step.what << (covered ? " (covered)" : " (uncovered)");
            // The surface goes on from the frame drawn by parts.
            std::memcpy(target->pixels, drawn.data(), drawn.size());
        }
        // Most steps change a small part of the screen: drawn by parts.
        EXPECT_GE(partial, static_cast<int>(std::size(steps)) - 3) << covered;
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(target);
    }
}

TEST(EventPump, AStillFramePumpsOnlyWhenTheWindowSystemMayHaveSomethingToSay) {
    struct Case {
        const char* what;
        bool mayHaveEvents, talked;
        int sincePump;
        bool pumps;
    };
    const Case cases[] = {
        {"nothing waiting, nothing presented", false, false, 0, false},
        {"nothing waiting, just short of the longest gap", false, false, kPumpAtLeastEvery - 1, false},
        {"the longest gap without a pump", false, false, kPumpAtLeastEvery, true},
        {"bytes or queued events from the server", true, false, 0, true},
        // A present, or a call made while handling events, waits for the
        // server's answer, which may bring events into the connection's
        // buffer, where neither check sees them.
        {"a frame presented or events handled since", false, true, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(pumpEvents(c.mayHaveEvents, c.talked, c.sincePump), c.pumps) << c.what;
}
