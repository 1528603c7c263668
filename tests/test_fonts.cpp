// Label fonts: the system's fonts through fontconfig first, the copies in the
// resources' fonts folder where the system has none, and one log line when
// neither exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/Resources.h"
#include "headless/ScratchDir.h"
#include "posix/PosixSystem.h"
#include "render/Fonts.h"

namespace fs = std::filesystem;
using namespace bv;

namespace {

// A system font lookup with a fixed answer per (family, bold), counting its calls.
struct FakeSystemFonts {
    std::map<std::pair<std::string, bool>, std::string> installed;
    std::vector<std::pair<std::string, bool>> asked;
    SystemFontLookup lookup() {
        return [this](const std::string& family, bool bold) {
            asked.emplace_back(family, bold);
            auto it = installed.find({family, bold});
            return it == installed.end() ? std::string() : it->second;
        };
    }
};

const std::string kChinese = "\xe5\x96\x9c\xe6\xac\xa2";  // 喜欢

}  // namespace

TEST(FontLookup, SystemFontsFirstThenTheBundledCopies) {
    const std::string bundled = resourceRoot() + "res/fonts/";
    ASSERT_TRUE(fs::exists(bundled + "LiberationSans-Bold.ttf"));
    struct Case {
        const char* what;
        std::map<std::pair<std::string, bool>, std::string> installed;
        std::string bold, regular, chinese;
    };
    const Case cases[] = {
        {"the system has all three",
         {{{"Liberation Sans", true}, "/sys/LiberationSans-Bold.ttf"},
          {{"Liberation Sans", false}, "/sys/LiberationSans-Regular.ttf"},
          {{"WenQuanYi Micro Hei", false}, "/sys/wqy-microhei.ttc"}},
         "/sys/LiberationSans-Bold.ttf",
         "/sys/LiberationSans-Regular.ttf",
         "/sys/wqy-microhei.ttc"},
        {"the system has none: the fonts folder, and Chinese falls back to the Latin face",
         {},
         bundled + "LiberationSans-Bold.ttf",
         bundled + "LiberationSans-Regular.ttf",
         bundled + "LiberationSans-Bold.ttf"},
        {"the system has only the Chinese font",
         {{{"WenQuanYi Micro Hei", false}, "/sys/wqy-microhei.ttc"}},
         bundled + "LiberationSans-Bold.ttf",
         bundled + "LiberationSans-Regular.ttf",
         "/sys/wqy-microhei.ttc"},
        {"the system has only the regular weight",
         {{{"Liberation Sans", false}, "/sys/LiberationSans-Regular.ttf"}},
         bundled + "LiberationSans-Bold.ttf",
         "/sys/LiberationSans-Regular.ttf",
         bundled + "LiberationSans-Bold.ttf"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch("bv-fonts");
        FileSystem files(resourceRoot(), scratch.path().string() + "/");
        files.addSearchPath("res/");
        files.addSearchPath("res/UI/");
        CaptureLog log;
        FakeSystemFonts system;
        system.installed = c.installed;
        FontCache fonts(files, log, system.lookup());
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(fonts.fileFor("Arial-BoldMT", "57"), c.bold) << c.what;
            EXPECT_EQ(fonts.fileFor("Arial", "Yes"), c.regular) << c.what;
            EXPECT_EQ(fonts.fileFor("Arial-BoldMT", kChinese), c.chinese) << c.what;
        }
        // Each face is looked up once, by family and weight.
        const std::vector<std::pair<std::string, bool>> faces = {
            {"Liberation Sans", true}, {"Liberation Sans", false}, {"WenQuanYi Micro Hei", false}};
        EXPECT_EQ(system.asked, faces) << c.what;
        EXPECT_TRUE(log.lines.empty()) << c.what << ": " << log.text();
    }
}

TEST(FontLookup, NoFontAnywhereIsLoggedOnce) {
    ScratchDir scratch("bv-fonts");
    fs::create_directories(scratch.path() / "res" / "UI");  // resources without a fonts folder
    FileSystem files(scratch.path().string() + "/", (scratch.path() / "data").string() + "/");
    files.addSearchPath("res/");
    files.addSearchPath("res/UI/");
    CaptureLog log;
    FakeSystemFonts system;
    FontCache fonts(files, log, system.lookup());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fonts.fileFor("Arial-BoldMT", std::to_string(i)), "");
        EXPECT_EQ(fonts.fileFor("Arial", "No"), "");
        EXPECT_EQ(fonts.fileFor("Arial", kChinese), "");
        EXPECT_EQ(fonts.font(fonts.fileFor("Arial", "No"), 38), nullptr);
    }
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    EXPECT_NE(log.lines[0].text.find("fonts folder"), std::string::npos) << log.text();
    EXPECT_NE(log.lines[0].text.find(scratch.path().string() + "/res/fonts/"), std::string::npos) << log.text();
}

// The real lookup, against a fontconfig configuration of the test's own that
// knows only the fonts put in its folder.
TEST(FontLookup, FontconfigFindsOnlyTheFamilyAndWeightAskedFor) {
    const std::string bundled = resourceRoot() + "res/fonts/";
    struct Case {
        const char* what;
        std::vector<std::string> files;  // copied into the configuration's font folder
        std::string family;
        bool bold;
        std::string want;  // file name in the folder, or empty for none
    };
    const Case cases[] = {
        {"bold",
         {"LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf"},
         "Liberation Sans",
         true,
         "LiberationSans-Bold.ttf"},
        {"regular",
         {"LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf"},
         "Liberation Sans",
         false,
         "LiberationSans-Regular.ttf"},
        {"family in another case", {"LiberationSans-Bold.ttf"}, "liberation sans", true, "LiberationSans-Bold.ttf"},
        {"another family is no stand-in",
         {"LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf"},
         "WenQuanYi Micro Hei",
         false,
         ""},
        {"another weight is no stand-in", {"LiberationSans-Regular.ttf"}, "Liberation Sans", true, ""},
        {"no fonts at all", {}, "Liberation Sans", false, ""},
    };
    for (const Case& c : cases) {
        ScratchDir scratch("bv-fonts");
        const fs::path dir = scratch.path() / "fonts";
        fs::create_directories(dir);
        for (const std::string& f : c.files) fs::copy_file(bundled + f, dir / f);
        const fs::path conf = scratch.path() / "fonts.conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                            << "  <dir>" << dir.string() << "</dir>\n"
                            << "  <cachedir>" << (scratch.path() / "cache").string() << "</cachedir>\n"
                            << "</fontconfig>\n";
        const SystemFontLookup lookup = fontconfigLookup(conf.string());
        const std::string got = lookup(c.family, c.bold);
        EXPECT_EQ(got, c.want.empty() ? std::string() : (dir / c.want).string()) << c.what;
    }
}
