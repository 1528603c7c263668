/*
 * Checks DesktopBridge in two roles. Without share settings, the calls made here to Java and
 * Objective-C come back as a default NativeResult and leave one error line each in the log. With a
 * DesktopShare, shareAction and sendImageContent save a snapshot into a BV folder below the user's
 * pictures folder and pass the new path to a viewer. For that half, a ShareHome builds a scratch
 * folder, a case's set-up function reshapes it, and only then does a bridge get its settings and
 * run. The environment, clock and viewer are replaced by hooks, so the outcome is read from the
 * files on disk, the recorded paths and the log.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "bv/core/Log.h"
#include "native/DesktopBridge.h"
#include "tests/native/NativePrinters.h"

namespace bv {
namespace {

// A fresh log and bridge per case make the size check mean one line per call. The expected text is
// class, method and signature, with the arguments in brackets only when there are some: {12} adds
// " [12]", while an empty list ends the line after "()V".
TEST(DesktopBridge, JavaCallsFailWithOneErrorLine) {
    struct Case {
        const char* className;
        const char* method;
        std::vector<int> args;
        const char* signature;
        const char* line;
    };
    const Case cases[] = {
        {"BridgeJNI", "rate", {}, "()V", "native call unavailable: BridgeJNI.rate ()V"},
        {"BridgeJNI",
         "sendMsgToTimeLine",
         {12},
         "(I)V",
         "native call unavailable: BridgeJNI.sendMsgToTimeLine (I)V [12]"},
        {"AppActivity", "isAppInstalledKA", {}, "()Z", "native call unavailable: AppActivity.isAppInstalledKA ()Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CaptureLog log;
        DesktopBridge bridge(log);
        // NativeResult{} is a failure without a value. For the "()Z" case this matters: the caller
        // is told that the call failed, not that the answer was false.
        EXPECT_EQ(bridge.callStaticJava(c.className, c.method, c.args, c.signature), NativeResult{});
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines[0].text, c.line);
    }
}

// Goes through makeDesktopBridge, which takes only a log here. With no share settings even
// shareAction counts as unavailable and fails like the others. Named arguments are written as
// name=value inside braces, and the braces are left out when there are none.
TEST(DesktopBridge, ObjCCallsFailWithOneErrorLine) {
    struct Case {
        const char* method;
        std::vector<NamedArg> args;
        const char* line;
    };
    const Case cases[] = {
        {"shareAction", {{"step", 12}}, "native call unavailable: AppController.shareAction {step=12}"},
        {"getPackageName", {}, "native call unavailable: AppController.getPackageName"},
        {"report", {{"score", 3}, {"step", -1}}, "native call unavailable: AppController.report {score=3, step=-1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CaptureLog log;
        auto bridge = makeDesktopBridge(log);
        ASSERT_NE(bridge, nullptr);
        EXPECT_EQ(bridge->callStaticObjC("AppController", c.method, c.args), NativeResult{});
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines[0].text, c.line);
    }
}

// Repeated calls are not merged: two identical rate calls must give two lines. The final size
// check catches extra lines that neither count would match.
TEST(DesktopBridge, EveryCallWritesItsOwnLine) {
    CaptureLog log;
    auto bridge = makeDesktopBridge(log);
    bridge->callStaticJava("BridgeJNI", "rate", {}, "()V");
    bridge->callStaticJava("BridgeJNI", "rate", {}, "()V");
    bridge->callStaticObjC("AppController", "showGameCenter", {});
    EXPECT_EQ(log.count("BridgeJNI.rate ()V"), 2u) << log.text();
    EXPECT_EQ(log.count("AppController.showGameCenter"), 1u) << log.text();
    EXPECT_EQ(log.lines.size(), 3u);
}

// The first word comes from the ok flag and the rest from the value. Success without a value says
// "none", text is quoted, and a bool stays "true" rather than 1. A failure that still carries a
// value prints it, so "failed 3" can be told apart from a plain "failed".
TEST(NativeDescriptions, ValuesAndResultsReadBack) {
    const std::pair<NativeResult, const char*> cases[] = {
        {NativeResult{}, "failed"},
        {NativeResult{true, {}}, "ok none"},
        {NativeResult{true, true}, "ok true"},
        {NativeResult{true, false}, "ok false"},
        {NativeResult{true, -12}, "ok -12"},
        {NativeResult{true, std::string("org.example.bv")}, "ok \"org.example.bv\""},
        {NativeResult{false, 3}, "failed 3"},
    };
    for (const auto& [result, text] : cases) EXPECT_EQ(describeResult(result), text);
}

}  // namespace
}  // namespace bv

// ---- Share on the desktop -------------------------------------------------------------

namespace bv {
namespace {

namespace fs = std::filesystem;

// A home of its own: a snapshot, a pictures folder chosen by the case, a
// recorded viewer and a fixed clock.
struct ShareHome {
    // Leaves the pictures folder out on purpose, so that each case decides whether and where one
    // exists. The snapshot is named share.jpg but holds a PNG signature; since the tests expect a
    // saved name ending in .png, the extension cannot simply be copied from the source name.
    ShareHome() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/bv-share-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "home");
        std::ofstream(root / "share.jpg", std::ios::binary) << snapshot;
        vars["HOME"] = (root / "home").string();
        share.snapshotPath = (root / "share.jpg").string();
        // Looks in vars at the time of the call, so variables that a case sets or erases after
        // construction still count. An absent name gives nullptr, as getenv does. The pointer
        // leads into the map and holds only until that entry changes.
        share.env = [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
        // Records the path instead of opening anything, and reports success.
        share.show = [this](const std::string& path) {
            shown.push_back(path);
            return true;
        };
        // A clock that stands still lets stamp() work out the expected file name, and makes two
        // shares fall into the same second.
        share.now = [] { return std::time_t{1700000000}; };
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the cases that
    // link to /dev/zero leave the device alone.
    ~ShareHome() { fs::remove_all(root); }
    // Puts a comment line ahead of the given one, so the reader has to get past it to find the
    // entry. Opening the stream truncates the file, so a second call would replace the first entry
    // rather than add to it.
    void userDirs(const std::string& line) {
        fs::create_directories(root / "home" / ".config");
        std::ofstream(root / "home" / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                                    << line << "\n";
    }
    // A missing folder, or a file in its place, gives an empty list, which lets the failure cases
    // ask without checking first. Sorting is needed because directory_iterator promises no order.
    std::vector<fs::path> saved(const fs::path& folder) const {
        std::vector<fs::path> out;
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Formats the same instant as the now hook, in local time, so the expected name follows the
    // time zone of the machine running the test. The result is 15 characters, eight digits, a dash
    // and six digits, well within the buffer.
    static std::string stamp() {
        std::time_t t = 1700000000;
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
        return buf;
    }
    // The 8 signature bytes plus 300 filler bytes, 308 in all. As a member with its own
    // initializer it is ready before the constructor body writes it to disk.
    const std::string snapshot = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x42');
    fs::path root;
    std::map<std::string, std::string> vars;
    std::vector<std::string> shown;
    // Its env and show hooks hold a pointer to this ShareHome, so the object must stay where it
    // was built and outlive any bridge still using them.
    DesktopShare share;
};

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, which then fails against the 308-byte snapshot.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Walks through the places a pictures folder can come from: an entry in user-dirs.dirs, the
// environment when that file has no such entry, and ~/Pictures when neither helps. Each case
// creates the folder it expects to be used, since a share does not make up for a missing one; only
// BV below it is created.
TEST(DesktopShare, TheSnapshotIsSavedWholeInThePicturesFolderAndShown) {
    struct Case {
        const char* what;
        std::function<void(ShareHome&)> setUp;
        const char* folder;  // under the scratch root
    };
    const Case cases[] = {
        {"no user-dirs.dirs: ~/Pictures", [](ShareHome& h) { fs::create_directories(h.root / "home/Pictures"); },
         "home/Pictures"},
        {"user-dirs.dirs names $HOME/Bilder",
         [](ShareHome& h) {
             h.userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"");
             fs::create_directories(h.root / "home/Bilder");
         },
         "home/Bilder"},
        {"user-dirs.dirs names an absolute folder with a quote in it",
         [](ShareHome& h) {
             // The folder on disk has plain quotes in its name, while the line written next has a
             // backslash before each. The case passes only if the reader removes those backslashes
             // and does not stop at the first inner quote.
             fs::create_directories(h.root / "Fotos \"neu\"");
             h.userDirs("XDG_PICTURES_DIR=\"" + (h.root / "Fotos \\\"neu\\\"").string() + "\"");
         },
         "Fotos \"neu\""},
        {"the environment, where user-dirs.dirs says nothing",
         [](ShareHome& h) {
             // A valid file with an entry for music only, so the search has to go on to the
             // environment instead of stopping at the file.
             h.userDirs("XDG_MUSIC_DIR=\"$HOME/Music\"");
             fs::create_directories(h.root / "env-pictures");
             h.vars["XDG_PICTURES_DIR"] = (h.root / "env-pictures").string();
         },
         "env-pictures"},
        {"XDG_CONFIG_HOME elsewhere",
         [](ShareHome& h) {
             fs::create_directories(h.root / "cfg");
             // $HOME in the entry still means the HOME variable, not the folder that holds the
             // file, hence the expected home/Shots rather than cfg/Shots.
             std::ofstream(h.root / "cfg/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
             h.vars["XDG_CONFIG_HOME"] = (h.root / "cfg").string();
             fs::create_directories(h.root / "home/Shots");
         },
         "home/Shots"},
        // A user-dirs.dirs that is no small file is passed over: not waited
        // on, not read whole.
        {"user-dirs.dirs is a FIFO: ~/Pictures",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/.config");
             // Nobody writes to this FIFO, so a plain blocking open for reading would hang the
             // test. ASSERT_EQ inside the lambda leaves only the lambda; the test body still goes
             // on.
             ASSERT_EQ(mkfifo((h.root / "home/.config/user-dirs.dirs").c_str(), 0644), 0);
             fs::create_directories(h.root / "home/Pictures");
         },
         "home/Pictures"},
        {"user-dirs.dirs is a link to /dev/zero: ~/Pictures",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/.config");
             fs::create_symlink("/dev/zero", h.root / "home/.config/user-dirs.dirs");
             fs::create_directories(h.root / "home/Pictures");
         },
         "home/Pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShareHome h;
        c.setUp(h);
        CaptureLog log;
        DesktopBridge bridge(log, h.share);
        const NativeResult r = bridge.callStaticObjC("AppController", "shareAction", {{"step", 12}});
        EXPECT_TRUE(r.ok);
        // The step goes into the name: step 12 gives "BV-12-", then the stamp, then ".png".
        // Comparing the whole folder listing with this one path also shows that no temporary file
        // stays behind.
        const fs::path expected = h.root / c.folder / "BV" / ("BV-12-" + ShareHome::stamp() + ".png");
        EXPECT_EQ(h.saved(h.root / c.folder / "BV"), std::vector<fs::path>{expected});
        EXPECT_EQ(contents(expected), h.snapshot);
        EXPECT_EQ(h.shown, std::vector<std::string>{expected.string()});
        EXPECT_TRUE(log.contains("share: saved the picture as " + expected.string())) << log.text();
    }
}

// With the clock fixed, both shares want the same name, so the later one has to step aside with a
// "-2" suffix instead of overwriting. Sending the second through sendImageContent shows that both
// methods save and show alike.
TEST(DesktopShare, ASecondShareInTheSameSecondKeepsTheFirstAndChineseSharesToo) {
    ShareHome h;
    fs::create_directories(h.root / "home/Pictures");
    CaptureLog log;
    DesktopBridge bridge(log, h.share);
    EXPECT_TRUE(bridge.callStaticObjC("AppController", "shareAction", {{"step", 3}}).ok);
    EXPECT_TRUE(bridge.callStaticObjC("AppController", "sendImageContent", {{"step", 3}}).ok);
    const fs::path folder = h.root / "home/Pictures/BV";
    const std::string base = (folder / ("BV-3-" + ShareHome::stamp())).string();
    // The "-2" name comes first because saved() sorts and '-' orders before '.'.
    EXPECT_EQ(h.saved(folder), (std::vector<fs::path>{base + "-2.png", base + ".png"}));
    EXPECT_EQ(h.shown.size(), 2u);
}

// Every row must end the same way: a failed result, the expected text in the log, no viewer and
// nothing in the BV folder. The rows differ in what blocks the share, either the destination or
// the snapshot.
TEST(DesktopShare, WithoutAFolderOrASnapshotItIsLoggedAndNothingElseHappens) {
    struct Case {
        const char* what;
        std::function<void(ShareHome&)> setUp;
        const char* line;
    };
    const Case cases[] = {
        {"no pictures folder", [](ShareHome&) {}, "share: no pictures folder at "},
        {"the pictures folder is a file", [](ShareHome& h) { std::ofstream(h.root / "home/Pictures") << "x"; },
         "not a folder"},
        {"BV cannot be made there (a file of that name)",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             // BV exists but as a file, so the folder cannot be created. saved() then sees no
             // directory and returns an empty list, which keeps the last check valid here too.
             std::ofstream(h.root / "home/Pictures/BV") << "x";
         },
         "share: cannot write into "},
        {"no snapshot yet",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             fs::remove(h.root / "share.jpg");
         },
         "share: no snapshot to share at "},
        {"a snapshot that is no picture",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             // Opening truncates, so the snapshot becomes just these six bytes. It is a small
             // regular file, which means the refusal has to come from its contents.
             std::ofstream(h.root / "share.jpg") << "<html>";
         },
         "share: no snapshot to share at "},
        {"no home", [](ShareHome& h) { h.vars.erase("HOME"); }, "share: no pictures folder: no home folder"},
        // Nothing at the snapshot's name is read that is no small file, nor
        // waited on.
        {"a FIFO as the snapshot",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             fs::remove(h.root / "share.jpg");
             ASSERT_EQ(mkfifo((h.root / "share.jpg").c_str(), 0644), 0);
         },
         "share.jpg: it is a FIFO, not a regular file"},
        {"a link to /dev/zero as the snapshot",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             fs::remove(h.root / "share.jpg");
             // The expected message names a character device, so the kind is judged by the link's
             // target and not by the link.
             fs::create_symlink("/dev/zero", h.root / "share.jpg");
         },
         "share.jpg: it is a character device, not a regular file"},
        {"a sparse 1 GB snapshot",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             // Growing the file keeps its first 308 bytes, so the PNG signature is still right and
             // only the size, 1073741824 bytes, can be the reason to refuse. The added part is a
             // hole that takes hardly any disk space where the file system supports it.
             fs::resize_file(h.root / "share.jpg", size_t{1} << 30);
         },
         "share.jpg: it is larger than"},
        {"a folder as the snapshot",
         [](ShareHome& h) {
             fs::create_directories(h.root / "home/Pictures");
             fs::remove(h.root / "share.jpg");
             fs::create_directory(h.root / "share.jpg");
         },
         "share.jpg: it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShareHome h;
        c.setUp(h);
        CaptureLog log;
        DesktopBridge bridge(log, h.share);
        EXPECT_FALSE(bridge.callStaticObjC("AppController", "shareAction", {{"step", 12}}).ok);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_TRUE(h.shown.empty());
        // Nothing saved, no stray part file.
        EXPECT_TRUE(h.saved(h.root / "home/Pictures/BV").empty());
    }
}

}  // namespace
}  // namespace bv
