// A promotion picture whose download meets a full disk: nothing truncated
// stays in the cache, so the next launch downloads it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FileSizeLimit.h"
#include "GameFixture.h"
#include "headless/ScratchDir.h"

using namespace bv;
using bv::test::Game;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string pictureBytes() { return fileBytes(fs::path(BV_TEST_SOURCE_DIR) / ".." / "res" / "UI" / "pinfenBg.png"); }

std::string listAnswer() {
    const json entry = {{"appName", "com.a"},
                        {"imgName", "img/a.png"},
                        {"downFileLink", "http://127.0.0.1:9/img/a.png"},
                        {"link_android", "https://play.example.org/com.a"},
                        {"link_ios", "https://apps.example.org/com.a"}};
    return json{{"ret", 0}, {"msg", json::array({entry})}}.dump();
}

// A launch of an installation that has launched before, with the list
// answered: the picture's download is the request now waiting.
std::unique_ptr<Game> launchToDownload(const fs::path& dir) {
    HeadlessOptions o;
    o.writableDir = dir.string();
    auto g = std::make_unique<Game>(o);
    g->settings().set(keys::firstPush, false);
    g->start();
    auto waiting = g->driver.http().waiting();
    if (waiting.empty()) return g;
    g->driver.http().complete(waiting.back(), 200, listAnswer());
    g->driver.step(1);
    return g;
}

bool downloadWaiting(Game& g) {
    for (size_t i : g.driver.http().waiting())
        if (g.driver.http().requests()[i].request.url.find("img/a.png") != std::string::npos) return true;
    return false;
}

TEST(PictureCache, APictureThatMeetsAFullDiskIsNotKeptAndIsDownloadedAgain) {
    const ScratchDir scratch("bv-cache");
    const fs::path dir = scratch.path();
    const std::string picture = pictureBytes();
    ASSERT_GT(picture.size(), 8192u);

    // The first launch, in a child whose files cannot grow past 8 KiB.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto g = launchToDownload(dir);
        if (!downloadWaiting(*g)) _exit(20);
        if (!bv::test::limitFileSize(8192)) _exit(10);
        g->driver.http().complete(g->driver.http().waiting().back(), 200, picture);
        g->driver.step(1);
        _exit(g->driver.log().count("cannot write " + g->driver.writableDir() + "a_en.png") == 1 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot set a file size limit here";
    ASSERT_NE(WEXITSTATUS(status), 20) << "the first launch did not start the download";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not logged once";
    EXPECT_FALSE(fs::exists(dir / "a_en.png")) << "a truncated picture stayed in the cache";

    // The next launch finds no picture, downloads it again and keeps it whole.
    {
        auto g = launchToDownload(dir);
        ASSERT_TRUE(downloadWaiting(*g)) << g->driver.log().text();
        g->driver.http().complete(g->driver.http().waiting().back(), 200, picture);
        g->driver.step(1);
    }
    EXPECT_EQ(fileBytes(dir / "a_en.png"), picture);
}

}  // namespace
