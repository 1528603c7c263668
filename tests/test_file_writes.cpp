// Files the game writes into its writable directory: the whole new content
// or the old file, never a part of either; never through a symbolic link;
// never outside the directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"

using namespace bv;
namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every entry under the folder, links included, as paths relative to it.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

class FileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(writable);
        fs::create_directories(outside);
        files = std::make_unique<FileSystem>(root.string(), writable.string());
        files->setLog(&log);
    }
    bool write(const std::string& relative, const std::string& bytes) {
        return files->writeBytes(files->writablePath() + relative, bytes.data(), bytes.size());
    }

    ScratchDir scratch{"bv-files"};
    const fs::path root = scratch.path();
    const fs::path writable = root / "writable";
    const fs::path outside = root / "outside";
    CaptureLog log;
    std::unique_ptr<FileSystem> files;
};

TEST_F(FileWriteTest, WritesCreateOrReplaceTheWholeFileAndLeaveNoTemporaryFile) {
    struct Case {
        const char* what;
        std::string name;
        std::string before;  // empty: no file yet
        std::string bytes;
    };
    const Case cases[] = {
        {"a new file", "promo_en.png", "", std::string(5000, 'p')},
        {"a longer file over a short one", "share.jpg", "old", std::string(70000, 'n')},
        {"a shorter file over a long one", "share2.jpg", std::string(70000, 'o'), "new"},
        {"an empty file", "empty.bin", "something", ""},
        {"in a folder that does not exist yet", "sub/deeper/promo_en.png", "", "abc"},
        {"bytes of every value", "binary.bin", "", std::string("\0\1\xff\n\r", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = writable / c.name;
        if (!c.before.empty()) putFile(target, c.before);
        ASSERT_TRUE(write(c.name, c.bytes)) << log.text();
        EXPECT_EQ(readBytes(target), c.bytes);
    }
    for (const auto& name : listing(writable))
        EXPECT_EQ(name.find(".part-"), std::string::npos) << "left behind: " << name;
    EXPECT_EQ(log.lines.size(), 0u) << log.text();
}

// A link planted in the writable directory, at the file or at a folder on
// the way, is left alone and nothing is written where it points.
TEST_F(FileWriteTest, APlantedSymbolicLinkIsNeitherFollowedNorReplaced) {
    putFile(outside / "victim", "keep me");
    fs::create_directories(outside / "dir");
    struct Case {
        const char* what;
        std::string linkName;  // created in the writable directory
        fs::path linkTarget;
        std::string writeName;  // what the game writes
    };
    const Case cases[] = {
        {"the file is a link to a file outside", "promo_en.png", outside / "victim", "promo_en.png"},
        {"the file is a dangling link", "dangling_en.png", outside / "new-file", "dangling_en.png"},
        {"a folder on the way links outside", "sub", outside / "dir", "sub/promo_en.png"},
        {"a deeper folder links outside", "a", outside / "dir", "a/b/promo_en.png"},
        {"a folder on the way is a dangling link", "gone", outside / "missing-dir", "gone/promo_en.png"},
        {"a folder on the way links to a file", "asfile", outside / "victim", "asfile/promo_en.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        const fs::path link = writable / c.linkName;
        fs::create_symlink(c.linkTarget, link);
        EXPECT_FALSE(write(c.writeName, "attacker bytes"));
        EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
        EXPECT_EQ(fs::read_symlink(link), c.linkTarget);
        EXPECT_EQ(log.count("cannot write " + files->writablePath() + c.writeName), 1u) << log.text();
        EXPECT_TRUE(log.contains("symbolic link")) << log.text();
    }
    EXPECT_EQ(readBytes(outside / "victim"), "keep me");
    EXPECT_EQ(listing(outside), (std::vector<std::string>{"dir", "victim"})) << "something was written outside";
}

TEST_F(FileWriteTest, NamesOutsideTheWritableDirectoryAreRefused) {
    const std::string bytes = "x";
    const std::string paths[] = {
        (outside / "file").string(),
        files->writablePath() + "../outside/file",
        files->writablePath() + "sub/../../outside/file",
        files->writablePath(),
        writable.string() + "-sibling/file",
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(files->writeBytes(p, bytes.data(), bytes.size()));
    }
    EXPECT_EQ(listing(outside), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root / "writable-sibling"));
    EXPECT_EQ(log.lines.size(), std::size(paths)) << log.text();
}

// The disk fills while a file is written: a file size limit in a child
// process makes the write fail the way a full disk does (SIGXFSZ ignored, so
// write() reports the error). The previous file stays, no part is left.
TEST_F(FileWriteTest, AWriteThatRunsOutOfSpaceKeepsThePreviousFile) {
    struct Case {
        const char* what;
        std::string name;
        std::string before;
    };
    const Case cases[] = {
        {"over a previous file", "promo_en.png", std::string(3000, 'o')},
        {"with no previous file", "sub/promo_en.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) putFile(writable / c.name, c.before);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!bv::test::limitFileSize(8192)) _exit(10);
            const std::string big(100000, 'n');
            const bool ok = write(c.name, big);
            // 0: failed and logged once, as it should.
            _exit(ok ? 11 : log.count("cannot write") == 1 ? 0 : 12);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot set a file size limit here";
        EXPECT_NE(WEXITSTATUS(status), 11) << "the write reported success past the size limit";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not logged once";
        if (c.before.empty())
            EXPECT_FALSE(fs::exists(writable / c.name));
        else
            EXPECT_EQ(readBytes(writable / c.name), c.before);
        for (const auto& name : listing(writable))
            EXPECT_EQ(name.find(".part-"), std::string::npos) << "left behind: " << name;
    }
}

// The check that keeps a name from the server inside the folder it is joined
// to, before anything is read or written under it.
// A process killed while it wrote leaves its temporary file: the next start
// removes those whose writer is gone, and nothing else.
TEST_F(FileWriteTest, TemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), running = std::to_string(getpid());
    putFile(outside / "victim", "keep me");
    fs::create_directories(outside / "dir");
    putFile(outside / "dir" / (".y.part-" + gone + "-0"), "keep me too");
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".promo1_en.png.part-" + gone + "-0", true},
        {"sub/deeper/.promo_en.png.part-" + gone + "-17", true},
        {".share.jpg.part-" + running + "-1", false},  // its writer is still at it
        {"promo_en.png", false},
        {"settings.sqlite3", false},
        {"promo_en.png.part-" + gone + "-0", false},  // not hidden: not one of ours
        {".promo_en.png.part-", false},
        {".promo_en.png.part-" + gone, false},
        {".promo_en.png.part-" + gone + "-", false},
        {".promo_en.png.part-1x-0", false},
        {"..part-" + gone + "-0", false},
    };
    for (const auto& c : cases) {
        fs::create_directories((writable / c.name).parent_path());
        putFile(writable / c.name, "part");
    }
    fs::create_directory_symlink(outside / "dir", writable / "linked");
    fs::create_symlink(outside / "victim", writable / (".x.part-" + gone + "-0"));

    HeadlessOptions o;
    o.writableDir = writable.string();
    HeadlessDriver driver(o);

    for (const auto& c : cases) EXPECT_EQ(fs::exists(writable / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(writable / (".x.part-" + gone + "-0")));
    EXPECT_EQ(readBytes(outside / "victim"), "keep me");
    EXPECT_EQ(readBytes(outside / "dir" / (".y.part-" + gone + "-0")), "keep me too");
    EXPECT_EQ(driver.log().count("removed 2 temporary files left by an interrupted write"), 1u) << driver.log().text();
}

TEST(FileNames, OnlyNamesThatStayInsideTheFolderPass) {
    struct Case {
        const char* name;
        bool inside;
    };
    const Case cases[] = {
        {"promo_en.png", true},
        {"sub/promo_en.png", true},
        {"sub//promo_en.png", true},
        {".promo_en.png", true},
        {"promo..en.png", true},
        {"...", true},
        {"", false},
        {"/etc/promo_en.png", false},
        {"//promo_en.png", false},
        {"..", false},
        {".", false},
        {"../promo_en.png", false},
        {"sub/../../promo_en.png", false},
        {"sub/..", false},
        {"./promo_en.png", false},
        {"sub/./promo_en.png", false},
        {"sub\\..\\promo_en.png", false},
        {"promo\\en.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSystem::isNameInside(c.name), c.inside) << "\"" << c.name << "\"";
}

}  // namespace
