// Files that are not what their name says, against the readers inside the
// game: the bounded read itself, the picture check, the layout read and the
// settings store. Each answers at once, with a reason, and reads nothing
// whole that it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bv/core/Log.h"
#include "bv/storage/BoundedRead.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/PictureCheck.h"
#include "bv/storage/SettingsStore.h"
#include "headless/ScratchDir.h"

using namespace bv;
namespace fs = std::filesystem;

namespace {

struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* said;  // part of the reason
};

const Kind kKinds[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a FIFO, not a regular file"},
    {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     "is a character device, not a regular file"},
    {"a sparse 1 GB file",
     [](const fs::path& p) {
         std::ofstream(p) << "x";
         fs::resize_file(p, size_t{1} << 30);
     },
     "is larger than"},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder, not a regular file"},
    {"a dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, "does not exist"},
    {"a link to a link to a FIFO",
     [](const fs::path& p) {
         ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0644), 0);
         fs::create_symlink(p.filename().string() + ".fifo", p.string() + ".link");
         fs::create_symlink(p.filename().string() + ".link", p);
     },
     "is a FIFO, not a regular file"},
};

TEST(FileKindsTest, TheBoundedReadRefusesEachKindWithItsReason) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        const fs::path file = dir.path() / "f";
        k.make(file);
        const BoundedRead r = readBoundedFile(file.string(), 1 << 20);
        EXPECT_FALSE(r.bytes.has_value());
        EXPECT_NE(r.problem.find(k.said), std::string::npos) << r.problem;
        EXPECT_EQ(r.missing, std::string(k.said) == "does not exist");
    }
}

TEST(FileKindsTest, TheBoundEndsAtItsLastByte) {
    ScratchDir dir;
    struct Case {
        size_t size, cap;
        bool read;
    };
    for (const Case c : {Case{0, 10, true}, Case{10, 10, true}, Case{11, 10, false}, Case{100000, 100000, true},
                         Case{100001, 100000, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap));
        const fs::path file = dir.path() / "f";
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(bytes.size()));
        const BoundedRead r = readBoundedFile(file.string(), c.cap);
        ASSERT_EQ(r.bytes.has_value(), c.read) << r.problem;
        if (c.read) {
            EXPECT_EQ(*r.bytes, bytes);
        } else {
            EXPECT_NE(r.problem.find("is larger than " + std::to_string(c.cap) + " bytes"), std::string::npos);
        }
    }
    // A file the kernel says is empty but which has bytes (as under /proc) is
    // read to its end, and held to the cap all the same.
    const BoundedRead status = readBoundedFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.bytes.has_value()) << status.problem;
    EXPECT_NE(status.bytes->find("Name:"), std::string::npos);
    EXPECT_FALSE(readBoundedFile("/proc/self/status", 16).bytes.has_value());
}

TEST(FileKindsTest, AnUnreadableFileIsRefusedUnlessRunAsRoot) {
    ScratchDir dir;
    const fs::path file = dir.path() / "f";
    std::ofstream(file) << "secret";
    ::chmod(file.c_str(), 0);
    const BoundedRead r = readBoundedFile(file.string(), 100);
    if (::geteuid() == 0) {
        // Root reads a mode-000 file all the same; the cell says nothing then.
        GTEST_SKIP() << "running as root: mode 000 does not stop the read";
    }
    EXPECT_FALSE(r.bytes.has_value());
    EXPECT_NE(r.problem.find("Permission denied"), std::string::npos) << r.problem;
}

TEST(FileKindsTest, ThePictureCheckAndTheLayoutReadSayWhy) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        const fs::path file = dir.path() / "f";
        k.make(file);
        const CheckedPictureFile picture = readCheckedPictureFile(file.string());
        EXPECT_TRUE(picture.bytes.empty());
        EXPECT_NE(picture.refusal.find(k.said), std::string::npos) << picture.refusal;
        FileSystem files(dir.path().string(), (dir.path() / "data").string());
        const BoundedRead layout = files.readText(file.string());
        EXPECT_FALSE(layout.bytes.has_value());
        EXPECT_NE(layout.problem.find(k.said), std::string::npos) << layout.problem;
    }
}

// The settings store meets a FIFO, a folder or a device at the file's name
// (a link is refused as a link, elsewhere): it does not wait, says so once,
// keeps the game's values in memory and leaves the thing where it stands.
TEST(FileKindsTest, TheSettingsStoreGoesOnWithoutAFileThatIsNoFile) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "it is a FIFO"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path file = dir.path() / "settings.db";
        c.make(file);
        CaptureLog log;
        auto store = openSqliteSettings(file.string(), log);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->getInt("retryNum", 0), 0);
        store->setInt("retryNum", 3);
        EXPECT_EQ(store->getInt("retryNum", 0), 3);
        EXPECT_TRUE(log.contains(c.said)) << log.text();
        const auto st = fs::symlink_status(file);
        EXPECT_FALSE(fs::is_regular_file(st));
    }
}

}  // namespace
