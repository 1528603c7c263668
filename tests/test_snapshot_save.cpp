// Saving the share snapshot off the frame: the path is logged only once the
// whole file is in place, a failed save keeps the previous picture, and
// quitting right after a crash still leaves a whole file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "FileSizeLimit.h"
#include "GameFixture.h"
#include "headless/ScratchDir.h"
#include "round/Stone.h"
#include "scenes/MainScene.h"

using namespace bv;
using bv::test::Game;
namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A round on a desktop, in a writable directory the test owns.
struct Round {
    Game game;
    explicit Round(const fs::path& dir) : game(options(dir)) {
        game.app->run();
        game.driver.step(1);
        game.app->enterMainScene();
        game.driver.step(2);
    }
    static HeadlessOptions options(const fs::path& dir) {
        HeadlessOptions o;
        o.writableDir = dir.string();
        return o;
    }
    // Drops the ball off the screen: the crash comes in the next frame.
    void crash() {
        auto* ms = game.running<MainScene>();
        ASSERT_NE(ms, nullptr);
        ms->stone->setPositionY(-5);
        game.driver.step(1);
        ASSERT_TRUE(game.app->_isOver);
    }
    // Lines that say the snapshot was saved: the path alone.
    size_t pathLines() {
        size_t n = 0;
        for (const auto& l : game.driver.log().lines) n += l.text == game.driver.writableDir() + "share.jpg";
        return n;
    }
};

class SnapshotSave : public ::testing::Test {
protected:
    // A whole picture of half the screen, as the crash saves it.
    static void expectWholePicture(const fs::path& p) {
        const auto shot = loadPicture(p.string());
        ASSERT_NE(shot, nullptr) << p;
        EXPECT_EQ(shot->width(), 320);
        EXPECT_EQ(shot->height(), 568);
    }
    ScratchDir scratch{"bv-snapshot"};
    const fs::path dir = scratch.path();
    const fs::path share = dir / "share.jpg";
};

TEST_F(SnapshotSave, ThePathIsLoggedInALaterFrameOnceTheFileIsWhole) {
    Round r(dir);
    r.crash();
    EXPECT_EQ(r.pathLines(), 0u) << "the crash frame waited for the save";
    // The worker's completion arrives as a later frame delivers it.
    r.game.driver.finishBackgroundWork();
    ASSERT_EQ(r.pathLines(), 1u) << r.game.driver.log().text();
    expectWholePicture(share);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

TEST_F(SnapshotSave, QuittingRightAfterTheCrashStillLeavesAWholeFile) {
    {
        Round r(dir);
        r.crash();
    }  // the engine goes, with the save possibly still running
    expectWholePicture(share);
}

// Each case runs in a child process, where the disk can be made to fill (a
// file size limit, SIGXFSZ ignored, so write() fails as on a full disk).
TEST_F(SnapshotSave, AFailedSaveKeepsThePreviousSnapshotAndIsLoggedAsAFailure) {
    struct Case {
        const char* what;
        rlim_t fileSizeLimit;  // 0: none
        bool plantLink;        // share.jpg is a symbolic link to a file outside
    };
    const Case cases[] = {
        {"the disk fills while it is written", 2048, false},
        {"share.jpg is a planted symbolic link", 0, true},
    };
    const std::string previous(1500, 'p');
    const fs::path outside = fs::path(dir.string() + "-outside");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::remove(outside);
        if (c.plantLink) {
            std::ofstream(outside) << previous;
            fs::create_symlink(outside, share);
        } else {
            std::ofstream(share) << previous;
        }
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Round r(dir);
            if (c.fileSizeLimit && !bv::test::limitFileSize(c.fileSizeLimit)) _exit(10);
            r.crash();
            r.game.driver.finishBackgroundWork();
            const auto& log = r.game.driver.log();
            // 0: no path logged, and the failure logged once.
            const int code = r.pathLines() != 0                                                            ? 11
                             : log.count("cannot write " + r.game.driver.writableDir() + "share.jpg") != 1 ? 12
                                                                                                           : 0;
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot set a file size limit here";
        EXPECT_NE(WEXITSTATUS(status), 11) << "the path was logged as if saved";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not logged once";
        if (c.plantLink) {
            EXPECT_TRUE(fs::is_symlink(share));
            EXPECT_EQ(readBytes(outside), previous) << "written through the link";
        } else {
            EXPECT_EQ(readBytes(share), previous);
        }
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    }
    fs::remove(outside);
}

}  // namespace
