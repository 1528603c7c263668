// The SQLite settings store: typed values and defaults, what the file looks
// like to the sqlite3 tool, surviving a killed process, and carrying on when
// the file is broken or cannot be written.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "OtherProgram.h"
#include "bv/core/Log.h"
#include "bv/storage/SettingsStore.h"
#include "headless/ScratchDir.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap (its malloc keeps none for mallinfo).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace bv;
using bv::test::OtherProgram;
namespace fs = std::filesystem;

namespace {

using Value = std::variant<bool, int64_t, std::string>;
using Rows = std::vector<std::vector<std::string>>;

// Reads the whole file in binary mode, so the result can be compared byte for byte with what
// writeBytes put there. A file that cannot be opened gives an empty string and no test failure;
// callers notice it only through the comparison or the size check that follows.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held, so a shorter case leaves no tail of a longer one before it. The
// ASSERT returns from this helper only: a failed write marks the test as failed, but the caller's
// next line still runs.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

// The seed fixes the bytes: the same n and seed give the same string on each run, so a failing
// case can be repeated. Cases that must differ from each other pass different seeds.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

// How many decimal digits stand in s from `from` on.
size_t digitsAt(const std::string& s, size_t from) {
    // A start at or past the end gives 0 without touching the string, which isBrokenFileName
    // relies on when a name ends right after the second dash.
    size_t n = 0;
    while (from + n < s.size() && s[from + n] >= '0' && s[from + n] <= '9') ++n;
    return n;
}

// The label the writer child writes: "n=<number>:" and then only x's.
struct WrittenLabel {
    int64_t n = 0;
    int64_t xs = 0;  // how many x's follow the colon
};

// Takes a label apart strictly, so a half-written or mixed text is refused instead of being read
// as a smaller number. For "n=5:" followed by 265 x's the colon is at index 3 and the length is
// 269, which gives n = 5 and xs = 269 - 3 - 1 = 265.
std::optional<WrittenLabel> parseLabel(const std::string& label) {
    const std::string head = "n=";
    if (label.compare(0, head.size(), head) != 0) return std::nullopt;
    const size_t digits = digitsAt(label, head.size());
    const size_t colon = head.size() + digits;
    // The bounds test must come before label[colon]: a label that stops after its digits has colon
    // equal to its size.
    if (digits == 0 || colon >= label.size() || label[colon] != ':') return std::nullopt;
    // A label with nothing after the colon passes: the search starts at the end and finds nothing.
    // That is a real case, since n = 97 is written with 97 % 97 * 53 = 0 x's.
    if (label.find_first_not_of('x', colon + 1) != std::string::npos) return std::nullopt;
    return WrittenLabel{std::stoll(label.substr(head.size(), digits)), static_cast<int64_t>(label.size() - colon - 1)};
}

// The name a broken file is put aside under: "settings.sqlite3.broken-", at
// least nine digits, then perhaps "-" and more digits.
bool isBrokenFileName(const std::string& name) {
    // "settings.sqlite3.broken-123456789" and the same with "-2" behind it match. With a bare "-"
    // at the end the counter has no digits and the name is refused.
    const std::string head = "settings.sqlite3.broken-";
    if (name.compare(0, head.size(), head) != 0) return false;
    size_t at = head.size();
    const size_t stamp = digitsAt(name, at);
    if (stamp < 9) return false;
    at += stamp;
    if (at == name.size()) return true;
    if (name[at] != '-') return false;
    const size_t counter = digitsAt(name, at + 1);
    // The counter has to reach the end of the name, so a journal's name, which ends in "-journal",
    // does not count as the name of a broken database.
    return counter > 0 && at + 1 + counter == name.size();
}

// Runs SQL on the file with the sqlite3 library itself, the way the command
// line tool would, and returns every row as text ("NULL" for NULL).
Rows query(const fs::path& file, const std::string& sql) {
    // Only the first statement in the SQL is run, because sqlite3_prepare_v2 stops there; use exec
    // for several. A failure is added to the test, and the rows gathered so far are returned, so
    // the caller's comparison usually fails as well.
    Rows rows;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error here. With it, a store that never made
    // its file would leave this query looking at a new, empty database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
        // A failed open can still hand back a handle, the one the error text was just read from,
        // and that handle has to be closed too.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                // The text is asked for before the byte count, since reading an integer as text
                // converts it and sqlite3_column_bytes then gives the length of the converted
                // form. Using that length also keeps any zero bytes inside a value.
                const unsigned char* t = sqlite3_column_text(s, i);
                row.emplace_back(
                    t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i)))
                      : "NULL");
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one,
    // and the file would stay open. Finalizing the null statement left by a failed prepare does
    // nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Runs one or more statements and, unlike query, creates the database when the file is missing;
// the seeds depend on that. The connection is closed before returning, so the file holds the
// result and no lock of this helper is left on it.
void exec(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    // The message is allocated by SQLite and must go back through sqlite3_free, which accepts the
    // null pointer left by a successful run.
    sqlite3_free(err);
    sqlite3_close(db);
}

// A sound database answers with the single row "ok". Damage gives other text or several rows, and
// a query that fails outright gives "rows: 0", so comparing the result with "ok" covers all of
// these.
std::string integrity(const fs::path& file) {
    const Rows r = query(file, "PRAGMA integrity_check");
    return r.size() == 1 ? r[0][0] : "rows: " + std::to_string(r.size());
}

void put(SettingsStore& s, const std::string& key, const Value& v) {
    if (auto b = std::get_if<bool>(&v))
        s.setBool(key, *b);
    else if (auto i = std::get_if<int64_t>(&v))
        s.setInt(key, *i);
    else
        s.setString(key, std::get<std::string>(v));
}

// Reads the key as the type of `like`, with a default that differs from it.
Value getLike(SettingsStore& s, const std::string& key, const Value& like) {
    // Because the default differs from the expected value, a key that is missing or stored as
    // another type shows up as a mismatch. A stored true is asked for with false, a stored 1 with
    // 2, any other integer with 1, and a text with "?" added to it.
    if (auto b = std::get_if<bool>(&like)) return s.getBool(key, !*b);
    if (auto i = std::get_if<int64_t>(&like)) return s.getInt(key, *i == 1 ? 2 : 1);
    return s.getString(key, std::get<std::string>(like) + "?");
}

std::string show(const Value& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    // Cuts long texts for the failure message: the value of 100000 q's is shown as its first 40
    // characters followed by "...(100000)".
    const auto& s = std::get<std::string>(v);
    return "\"" + (s.size() > 40 ? s.substr(0, 40) + "...(" + std::to_string(s.size()) + ")" : s) + "\"";
}

size_t errorLines(const CaptureLog& log) {
    size_t n = 0;
    for (const auto& l : log.lines) n += l.level == LogLevel::Error;
    return n;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and an
// empty log. Stores are locals of the test body and are therefore gone before the log and the
// folder are destroyed.
class SettingsStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<SettingsStore> open(const fs::path& p) {
        auto s = openSqliteSettings(p.string(), log);
        EXPECT_NE(s, nullptr);
        return s;
    }
    std::unique_ptr<SettingsStore> open() { return open(file); }

    // Looks only at the top level of the test's folder, for both databases and journals put aside.
    // Directory order is unspecified, so the paths are sorted; a database then comes just before
    // its own "-journal", whose name begins with the database's.
    std::vector<fs::path> brokenFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".broken-") != std::string::npos) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The order of these members matters: they are initialised from top to bottom, dir is taken
    // from scratch, and file is built from dir.
    ScratchDir scratch{"bv-settings"};
    const fs::path dir = scratch.path();
    const fs::path file = dir / "settings.sqlite3";
    CaptureLog log;
};

// ---- values and defaults ----------------------------------------------------

TEST_F(SettingsStoreTest, UnwrittenKeysGiveTheDefaultNamedByTheRead) {
    auto s = open();
    // Several defaults are tried for the same key, so a store that answered with one fixed value,
    // or kept the first default it was given, would fail.
    for (bool def : {false, true}) EXPECT_EQ(s->getBool("isPingFen", def), def);
    for (int64_t def : {int64_t{0}, int64_t{-1}, int64_t{57}}) EXPECT_EQ(s->getInt("score", def), def);
    for (const char* def : {"", "{}", "x"}) EXPECT_EQ(s->getString("curDate", def), def);
    s->setInt("score", 3);
    EXPECT_EQ(s->getInt("retryNum", 9), 9) << "another key written must not answer for this one";
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

TEST_F(SettingsStoreTest, ValuesRoundTripWithTheirType) {
    struct Case {
        std::string key;
        Value value;
    };
    // The keys are all different, so the number of rows must equal the number of cases. The
    // integer limits show that all 64 bits are kept, "embedded nul" needs the length given to
    // std::string, and the entries full of quotes must arrive as plain data. The empty string is a
    // key like any other.
    const std::vector<Case> cases = {
        {"score", int64_t{57}},
        {"zero", int64_t{0}},
        {"curImgId", int64_t{-1}},
        {"big", std::numeric_limits<int64_t>::max()},
        {"small", std::numeric_limits<int64_t>::min()},
        {"isPingFen", true},
        {"firstPush", false},
        {"curDate", std::string(R"({"yday":5})")},
        {"empty", std::string()},
        {"utf8", std::string("\xE4\xB8\xAD\xE6\x96\x87 \xE2\x9C\x93")},
        {"embedded nul", std::string("a\0b", 3)},
        {"long", std::string(100000, 'q')},
        {"it's \"quoted\"; DROP TABLE settings; --", std::string("'); DELETE FROM settings; --")},
        {"", int64_t{42}},
    };
    auto s = open();
    // Everything is written before anything is read, so a write that disturbed an earlier key
    // would be seen. The row count afterwards also shows that the SQL inside the texts was not
    // run.
    for (const auto& c : cases) put(*s, c.key, c.value);
    for (const auto& c : cases)
        EXPECT_EQ(getLike(*s, c.key, c.value), c.value) << "key '" << c.key << "' " << show(c.value);
    EXPECT_EQ(query(file, "select count(*) from settings"), (Rows{{std::to_string(cases.size())}}));
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

TEST_F(SettingsStoreTest, WritingAKeyAgainReplacesItsValueAndType) {
    auto s = open();
    s->setInt("score", 10);
    s->setInt("score", 57);
    s->setInt("score", 12);
    EXPECT_EQ(s->getInt("score", 0), 12);

    // The read below passes true as its default, so a false answer can only be the second stored
    // value.
    s->setBool("flag", true);
    s->setBool("flag", false);
    EXPECT_FALSE(s->getBool("flag", true));

    s->setInt("k", 5);
    s->setString("k", "five");
    EXPECT_EQ(s->getString("k", "-"), "five");
    // The integer 5 stored earlier must be gone: an answer of 5 would mean that a key can hold one
    // value per type.
    EXPECT_EQ(s->getInt("k", -7), -7) << "the integer was replaced by a text";
    EXPECT_EQ(query(file, "select key, typeof(value), value from settings order by key"),
              (Rows{{"flag", "integer", "0"}, {"k", "text", "five"}, {"score", "integer", "12"}}));
}

// The rule: a value is returned only when stored as the asked type; booleans
// and integers are both INTEGER (non-zero reads as true). Anything else gives
// the default.
TEST_F(SettingsStoreTest, AValueReadAsAnotherTypeFollowsTheTypeRule) {
    struct Case {
        const char* what;
        Value stored;
        Value asked;  // the type asked for, and the default given
        Value expected;
    };
    // Where a stored value should win, the default is chosen to differ from the result. 57 asked
    // as a bool with default false must give true, and 0 asked with default true must give false.
    // The texts "1" and "true" get no conversion and leave the default standing.
    const Case cases[] = {
        {"integer as text", int64_t{57}, std::string("dflt"), std::string("dflt")},
        {"digits as integer", std::string("57"), int64_t{-1}, int64_t{-1}},
        {"empty text as integer", std::string(), int64_t{8}, int64_t{8}},
        {"text \"1\" as bool", std::string("1"), false, false},
        {"text \"true\" as bool", std::string("true"), false, false},
        {"true as integer", true, int64_t{-1}, int64_t{1}},
        {"false as integer", false, int64_t{-1}, int64_t{0}},
        {"57 as bool", int64_t{57}, false, true},
        {"-1 as bool", int64_t{-1}, false, true},
        {"0 as bool", int64_t{0}, true, false},
        {"bool as text", true, std::string("dflt"), std::string("dflt")},
    };
    auto s = open();
    for (const auto& c : cases) {
        // The description doubles as the key, so each case has its own row and none sees the value
        // of another.
        put(*s, c.what, c.stored);
        Value got;
        // getLike cannot be used here: it picks its own default from the value, while this table
        // names both the asked type and the default.
        if (auto b = std::get_if<bool>(&c.asked))
            got = s->getBool(c.what, *b);
        else if (auto i = std::get_if<int64_t>(&c.asked))
            got = s->getInt(c.what, *i);
        else
            got = s->getString(c.what, std::get<std::string>(c.asked));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Values put in the file by other means (an older build, the sqlite3 tool)
// follow the same rule.
TEST_F(SettingsStoreTest, ValuesOfOtherSqliteTypesGiveTheDefault) {
    // The value column has no declared type, so SQLite stores each value as it is given. With an
    // INTEGER or NUMERIC column the 1.0 would be turned into the integer 1 and the "whole real"
    // case would test nothing.
    exec(file,
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
         "INSERT INTO settings VALUES ('real', 2.5), ('whole real', 1.0), ('null', NULL),"
         " ('blob', x'41424300'), ('ok', 7);");
    auto s = open();
    EXPECT_EQ(s->getInt("real", -1), -1);
    EXPECT_EQ(s->getInt("whole real", -1), -1);
    // The same key is asked with both defaults. If 1.0 were read as a bool, one of the two lines
    // would fail whichever way it was converted.
    EXPECT_TRUE(s->getBool("whole real", true));
    EXPECT_FALSE(s->getBool("whole real", false));
    EXPECT_EQ(s->getString("real", "d"), "d");
    EXPECT_EQ(s->getString("null", "d"), "d");
    EXPECT_EQ(s->getInt("null", 3), 3);
    EXPECT_EQ(s->getString("blob", "d"), "d");
    EXPECT_EQ(s->getInt("ok", 0), 7) << "a file written by hand is used as it is";
    EXPECT_TRUE(brokenFiles().empty());
}

// ---- the file -----------------------------------------------------------------

TEST_F(SettingsStoreTest, ValuesSurviveCloseAndReopen) {
    {
        auto s = open();
        s->setInt("score", 57);
        s->setInt("retryNum", 3);
        s->setBool("isPingFen", true);
        s->setBool("firstPush", false);
        s->setString("curDate", R"({"yday":5})");
    }
    {
        // The defaults are the opposite of what was stored or plainly different from it, so a
        // value lost at the first close cannot pass. The write at the end checks that a reopened
        // store replaces a row; the third open then has to find 58.
        auto s = open();
        EXPECT_EQ(s->getInt("score", 0), 57);
        EXPECT_EQ(s->getInt("retryNum", 0), 3);
        EXPECT_TRUE(s->getBool("isPingFen", false));
        EXPECT_FALSE(s->getBool("firstPush", true));
        EXPECT_EQ(s->getString("curDate", "{}"), R"({"yday":5})");
        s->setInt("score", 58);
    }
    auto s = open();
    EXPECT_EQ(s->getInt("score", 0), 58);
    EXPECT_EQ(s->getInt("retryNum", 0), 3);
    EXPECT_TRUE(brokenFiles().empty());
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

TEST_F(SettingsStoreTest, TheFileIsAPlainSqliteTableWithNaturalTypes) {
    auto s = open();
    s->setInt("score", 57);
    s->setBool("isPingFen", true);
    s->setBool("firstPush", false);
    s->setString("curDate", R"({"yday":5})");
    s->setInt("curImgId", -1);

    // Read while the game still has the store open: each write is already in
    // the file, with no save step.
    EXPECT_EQ(query(file, "select key, typeof(value), value from settings order by key"),
              (Rows{{"curDate", "text", R"({"yday":5})"},
                    {"curImgId", "integer", "-1"},
                    {"firstPush", "integer", "0"},
                    {"isPingFen", "integer", "1"},
                    {"score", "integer", "57"}}));
    // Names beginning with "sqlite_" are left out because a TEXT primary key gives the table an
    // automatic index of SQLite's own. What remains must be the one table.
    EXPECT_EQ(query(file, "select type, name from sqlite_master where name not like 'sqlite_%'"),
              (Rows{{"table", "settings"}}));
    // pk is the column's place in the primary key counted from 1, or 0 for a column outside it, so
    // this says that key alone is the primary key.
    EXPECT_EQ(query(file, "select name, pk from pragma_table_info('settings') order by cid"),
              (Rows{{"key", "1"}, {"value", "0"}}));

    s->setInt("score", 60);
    EXPECT_EQ(query(file, "select value from settings where key = 'score'"), (Rows{{"60"}}));
    // The store is closed before the checks below: once it is gone, all the data has to be in the
    // one file, with no side file left that a copy of it would miss.
    s.reset();
    EXPECT_EQ(integrity(file), "ok");
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
}

TEST_F(SettingsStoreTest, TheFolderIsCreatedWhenMissing) {
    // Two levels are missing here, so creating only the last folder would not be enough.
    const fs::path nested = dir / "a" / "b" / "settings.sqlite3";
    {
        auto s = open(nested);
        s->setInt("score", 5);
    }
    ASSERT_TRUE(fs::is_regular_file(nested));
    EXPECT_EQ(query(nested, "select value from settings where key = 'score'"), (Rows{{"5"}}));
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

TEST_F(SettingsStoreTest, AnEmptyFileIsTakenAsAFreshStore) {
    // SQLite takes a file of zero bytes for an empty database, so this must not be put aside as
    // broken.
    writeBytes(file, "");
    {
        auto s = open();
        EXPECT_EQ(s->getInt("score", 4), 4);
        s->setInt("score", 6);
    }
    EXPECT_TRUE(brokenFiles().empty());
    // The store here is a temporary that is closed at the end of the statement, so the value is
    // read from the file by a second open.
    EXPECT_EQ(open()->getInt("score", 0), 6);
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

// ---- a process killed while writing --------------------------------------------

// The child writes counter = n, then label = "n=<n>:" plus n % 97 * 53
// x's (so pages split and overflow), and after both returned reports n
// through the pipe. It starts one past whatever the file holds.
// Runs child(writeFd) in a forked process; returns its pid and the read end
// of a pipe the child reports through.
template <class F>
std::pair<pid_t, int> forkReporting(F&& child) {
    // The parent must go on to read from the returned descriptor, close it and wait for the child.
    // The child reports in small fixed-size records, far below the size up to which a pipe write
    // stays whole, so the parent never sees half a record.
    int fds[2];
    // A failure is given back as a pid of -1, from the pipe here or from fork below; callers
    // assert that the pid is not negative before using either value.
    if (pipe(fds) != 0) return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        // _exit ends the child without running exit handlers or flushing the output buffers copied
        // from the parent. A normal return would carry on with the rest of the tests in a second
        // process.
        _exit(0);
    }
    // The parent has to drop its copy of the write end. While that stays open, a read on the pipe
    // never reports the end, and the loop that reads until the child is dead would wait forever.
    close(fds[1]);
    return {pid, fds[0]};
}

[[noreturn]] void writeUntilKilled(const std::string& path, int reportFd) {
    // The child opens a store of its own after the fork, since an SQLite connection must not be
    // carried from one process into another. Its log is local to the child and the parent does not
    // see it.
    CaptureLog childLog;
    auto s = openSqliteSettings(path, childLog);
    // The order inside this loop is what the parent's checks rest on: counter first, then label,
    // then the report. The number n reaches the pipe only after both setters have returned.
    for (int64_t n = s->getInt("counter", 0) + 1;; ++n) {
        s->setInt("counter", n);
        // The length runs from no x's, when n is a multiple of 97, up to 96 * 53 = 5088.
        s->setString("label", "n=" + std::to_string(n) + ":" + std::string(static_cast<size_t>(n % 97 * 53), 'x'));
        if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(3);
    }
}

TEST_F(SettingsStoreTest, AProcessKilledWhileWritingLosesNothingItWasToldWasSaved) {
    // The file is not removed between the rounds, so each writer goes on from the file the last
    // killed one left, and the recovered file is written to again. The different counts make the
    // kill land at different label lengths.
    const int64_t reportsBeforeKill[] = {1, 5, 23, 60, 131};
    for (int64_t wanted : reportsBeforeKill) {
        SCOPED_TRACE("killed after " + std::to_string(wanted) + " reported writes");
        const auto [pid, readFd] = forkReporting([&](int fd) { writeUntilKilled(file.string(), fd); });
        ASSERT_GE(pid, 0);
        const int fds[2] = {readFd, -1};

        int64_t first = 0, last = 0, n = 0, got = 0;
        bool killed = false;
        ssize_t r;
        // Reading goes on after the kill until the pipe reports its end. The child may have sent
        // more numbers before the signal reached it, and last has to be the final one it reported,
        // not the one that triggered the kill.
        while ((r = read(fds[0], &n, sizeof n)) == static_cast<ssize_t>(sizeof n)) {
            if (first == 0) first = n;
            last = n;
            if (!killed && ++got >= wanted) {
                kill(pid, SIGKILL);
                killed = true;
            }
        }
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(killed) << "the writer stopped on its own";
        // Shows that the child really died from the signal: an exit through _exit(3) or a crash of
        // its own would make the checks below say nothing about a kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ASSERT_GT(last, 0);

        // Whatever any SQLite program finds: a sound database.
        EXPECT_EQ(integrity(file), "ok");

        auto s = open();
        const int64_t counter = s->getInt("counter", -1);
        const std::string label = s->getString("label", "");
        const std::optional<WrittenLabel> parsed = parseLabel(label);
        ASSERT_TRUE(parsed) << label.substr(0, 60);
        const int64_t labelN = parsed->n;
        EXPECT_EQ(parsed->xs, labelN % 97 * 53) << "the label text is the one written for " << labelN;
        // The kill can fall between any two steps, so the file may be ahead of the last report by
        // one. With last = 23 and the child stopped between its two writes for 24, counter is 24
        // and label still belongs to 23. Counter is thus last or last + 1, and the label belongs
        // to counter or to the number before it.
        EXPECT_GE(counter, last) << "a write reported as done was lost";
        EXPECT_LE(counter, last + 1) << "a value the writer never wrote";
        EXPECT_GE(labelN, last);
        EXPECT_LE(labelN, counter) << "the label is written after the counter";
        EXPECT_GE(labelN, counter - 1);
        EXPECT_GE(first, 1);
        EXPECT_TRUE(brokenFiles().empty()) << "the killed run's file was taken as broken";
        EXPECT_EQ(errorLines(log), 0u) << log.text();
    }
}

// ---- broken files ---------------------------------------------------------------

// A real store file with enough rows to fill many pages, and where in it
// the pages of the key index start.
struct RealStore {
    std::string bytes;
    // Byte position in the file where the index's root page begins. It stays 0 when the lookup in
    // realStore failed; the test refuses that value before using it.
    size_t indexRootOffset;
    size_t pageSize;
};

RealStore realStore(const fs::path& scratch) {
    {
        // A log of its own keeps the lines of this preparation out of the counts the test makes on
        // the fixture's log.
        CaptureLog quiet;
        auto s = openSqliteSettings(scratch.string(), quiet);
        // 300 values of 200 bytes make 60000 bytes before keys, index and page overhead, enough
        // for the damage in the cases to hit pages other than the first. The keys run from key0 to
        // key299, so key1 is one that the broken files may still contain.
        for (int i = 0; i < 300; ++i) s->setString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
    }
    // The store makes no index by name; the single one found here is the one SQLite keeps for the
    // primary key.
    const Rows root = query(scratch, "select rootpage from sqlite_master where type = 'index'");
    const Rows page = query(scratch, "PRAGMA page_size");
    RealStore out{readBytes(scratch), 0, 0};
    if (root.size() == 1 && page.size() == 1) {
        out.pageSize = std::stoul(page[0][0]);
        // SQLite numbers its pages from 1. With pages of 4096 bytes, a root page of 3 starts at (3
        // - 1) * 4096 = 8192.
        out.indexRootOffset = (std::stoul(root[0][0]) - 1) * out.pageSize;
    }
    fs::remove(scratch);
    return out;
}

TEST_F(SettingsStoreTest, AFileThatIsNotAReadableStoreIsMovedAsideAndAFreshOneUsed) {
    const RealStore store = realStore(dir / "scratch.sqlite3");
    const std::string& real = store.bytes;
    ASSERT_GT(real.size(), 16u * 4096);
    ASSERT_GT(store.indexRootOffset, 0u);
    std::string badIndex = real;
    // Replaces exactly one page by noise of the same length, so the file size and the other pages
    // stay as they were. A check that only walks through the table would find nothing wrong with
    // this file.
    badIndex.replace(store.indexRootOffset, store.pageSize, randomBytes(store.pageSize, 6));
    ASSERT_EQ(real.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);

    // Builds a database through exec and returns its bytes, so it can be written to the store's
    // path like the other cases. The file is removed again because the next call has to start from
    // nothing.
    auto madeBy = [&](const std::string& sql) {
        const fs::path p = dir / "shape.sqlite3";
        exec(p, sql);
        std::string bytes = readBytes(p);
        fs::remove(p);
        return bytes;
    };
    // This one and the next are sound databases that SQLite opens without complaint, so an
    // integrity check alone would accept them. They are put aside because of the shape of their
    // table; the second even has the right column names and key.
    const std::string wrongShape = madeBy("CREATE TABLE settings(a, b, c); INSERT INTO settings VALUES (1, 2, 3);");
    const std::string noRowids = madeBy(
        "CREATE TABLE settings(key TEXT PRIMARY KEY, value) WITHOUT ROWID; INSERT INTO settings VALUES ('score', 3);");
    struct Case {
        const char* what;
        std::string bytes;
        std::string journal;  // a leftover rollback journal next to it, if any
    };
    // 100 bytes is the length of SQLite's file header, so that case keeps a valid header and
    // nothing else. Each seed differs, and the journal text is empty where no journal is to be
    // written.
    const Case cases[] = {
        {"random bytes", randomBytes(16384, 1), ""},
        {"random bytes with a journal left next to it", randomBytes(9000, 2), randomBytes(5000, 3)},
        {"a database header followed by garbage", real.substr(0, 100) + randomBytes(real.size() - 100, 4), ""},
        {"first page intact, the rest garbage", real.substr(0, 4096) + randomBytes(real.size() - 4096, 5), ""},
        {"truncated to half", real.substr(0, real.size() / 2), ""},
        {"truncated inside the first page", real.substr(0, 3000), ""},
        {"the key index garbled (the table itself reads fine)", badIndex, ""},
        {"a settings table of another shape", wrongShape, ""},
        {"a settings table without row ids", noRowids, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The leftovers of the case before are cleared away, since the number of files put aside
        // and the number of log lines are counted for each case by itself.
        for (const auto& b : brokenFiles()) fs::remove(b);
        fs::remove(file.string() + "-journal");
        log.lines.clear();
        writeBytes(file, c.bytes);
        if (!c.journal.empty()) writeBytes(file.string() + "-journal", c.journal);

        auto s = open();
        s->setInt("score", 57);
        EXPECT_EQ(s->getInt("score", 0), 57);
        // key1 is present in the store that several of the cases were cut from, so the default
        // here shows that no rows were carried over into the fresh file.
        EXPECT_EQ(s->getString("key1", "fresh"), "fresh") << "nothing of the broken file is read";

        const auto broken = brokenFiles();
        // A journal has to move along with its database: left beside the fresh file under its old
        // name, it could be taken for that file's own journal. Its new name also contains
        // ".broken-", which makes two files.
        ASSERT_EQ(broken.size(), c.journal.empty() ? 1u : 2u);
        const fs::path& aside = broken[0];
        EXPECT_TRUE(isBrokenFileName(aside.filename().string())) << aside;
        EXPECT_EQ(readBytes(aside), c.bytes) << "the broken file is kept as it was";
        if (!c.journal.empty()) {
            EXPECT_EQ(broken[1], fs::path(aside.string() + "-journal"));
            EXPECT_EQ(readBytes(broken[1]), c.journal);
        }
        EXPECT_EQ(log.count(aside.string()), 1u) << log.text();
        // The space after the path matters. The name of the file put aside starts with the same
        // path, and without the space it would match as well.
        EXPECT_EQ(log.count(file.string() + " "), 1u) << log.text();
        EXPECT_EQ(errorLines(log), 1u) << log.text();

        // The fresh store is a real file that lasts.
        s.reset();
        EXPECT_EQ(integrity(file), "ok");
        EXPECT_EQ(query(file, "select key, typeof(value), value from settings"), (Rows{{"score", "integer", "57"}}));
        EXPECT_EQ(open()->getInt("score", 0), 57);
        EXPECT_EQ(brokenFiles().size(), broken.size()) << "the fresh store was taken as broken";
    }
}

TEST_F(SettingsStoreTest, EachBrokenFileIsKeptWhenItHappensAgain) {
    const std::string first = randomBytes(5000, 7), second = randomBytes(6000, 8);
    writeBytes(file, first);
    // The temporary store meets the first broken file, puts it aside, writes to a fresh one and
    // closes at the end of the statement. Only then is that fresh file overwritten with the second
    // set of bytes.
    open()->setInt("score", 1);
    writeBytes(file, second);
    EXPECT_EQ(open()->getInt("score", -1), -1);

    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 2u);
    // Which of the two names sorts first is left open, so the contents are sorted and compared as
    // a set. Had the second move replaced the first file, only one file would have been found
    // above.
    std::vector<std::string> kept = {readBytes(broken[0]), readBytes(broken[1])};
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> want = {first, second};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want);
}

// ---- a store that cannot be written ----------------------------------------------

TEST_F(SettingsStoreTest, AnUnwritableLocationFallsBackToMemoryForTheRun) {
    const fs::path blocker = dir / "file";
    writeBytes(blocker, "not a folder");
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    writeBytes(folder / "inside", "keep me");

    // These paths fail for any user. Taking away write permission would not do, because root is
    // not held back by it and the test would then write to the file normally.
    const fs::path cases[] = {
        blocker / "settings.sqlite3",          // the folder would be a regular file
        blocker / "sub" / "settings.sqlite3",  // ... further down
        folder,                                // the path itself is a folder
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        log.lines.clear();
        auto s = open(path);
        // Falling back to memory must still give a working store: the run goes on with it, and
        // what is written below is read back although there is no file.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(errorLines(log), 1u) << log.text();
        EXPECT_TRUE(log.contains(path.string())) << log.text();

        EXPECT_EQ(s->getInt("score", 9), 9);
        s->setInt("score", 57);
        s->setBool("isPingFen", true);
        s->setString("curDate", R"({"yday":5})");
        EXPECT_EQ(s->getInt("score", 0), 57);
        EXPECT_TRUE(s->getBool("isPingFen", false));
        EXPECT_EQ(s->getString("curDate", "{}"), R"({"yday":5})");
        // Twenty more writes follow the failed open, and the count of error lines afterwards must
        // still be the one from the open.
        for (int i = 0; i < 20; ++i) s->setInt("retryNum", i);
        EXPECT_EQ(s->getInt("retryNum", -1), 19);
        EXPECT_EQ(errorLines(log), 1u) << "logged once, not at each write\n" << log.text();
    }
    // Nothing that stood in the way may be changed, moved or put aside: a file or folder found at
    // these places is not a broken store.
    EXPECT_EQ(readBytes(blocker), "not a folder");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readBytes(folder / "inside"), "keep me");
    EXPECT_TRUE(brokenFiles().empty());
}

// The disk fills up while the game runs (a file size limit in a child
// process: writes that grow a file fail the way a full disk does). Changes
// are kept in memory, read back, logged once per kind, and saved once the
// file can grow again.
struct FullDiskReport {
    int ok;                   // every check in the child passed
    int firstFailureLogged;   // error lines after the first failing write
    int moreFailuresLogged;   // error lines after ten more failing writes
    int fileHadBigWhileFull;  // the big text reached the file while full
    int fileHasBigAfter;      // ... and after the limit was lifted
    // Text of the first check that failed, empty when none did. It is an array and not a
    // std::string because the struct goes through the pipe as raw bytes, and a pointer would mean
    // nothing in the parent.
    char failure[200];
};

void fillTheDisk(const std::string& path, int reportFd) {
    FullDiskReport rep{};
    auto check = [&](bool cond, const char* what) {
        // Keeps only the first failure, since later ones often follow from it. The report starts
        // out zeroed, so an empty first character means that nothing has failed so far.
        if (!cond && rep.failure[0] == 0) snprintf(rep.failure, sizeof rep.failure, "%s", what);
        return cond;
    };
    // Counts the key's rows through a separate read-only connection, so it sees what is in the
    // file and not what the store keeps in memory. It gives -1 when the file could not be asked,
    // which the test does not mistake for 0, "not there".
    auto fileHas = [&](const char* key) {
        sqlite3* db = nullptr;
        int found = -1;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, "select count(*) from settings where key = ?1", -1, &s, nullptr) == SQLITE_OK) {
                // SQLITE_STATIC tells SQLite not to copy the text; that holds because key outlives
                // the statement finalized below.
                sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
                if (sqlite3_step(s) == SQLITE_ROW) found = sqlite3_column_int(s, 0);
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return found;
    };
    // By default this signal ends the process when a write goes past the file size limit. With it
    // ignored, the write fails with an error instead, which is the condition the store is to be
    // tested under.
    signal(SIGXFSZ, SIG_IGN);
    CaptureLog childLog;
    {
        auto s = openSqliteSettings(path, childLog);
        s->setInt("small", 1);
        struct stat st {};
        stat(path.c_str(), &st);
        rlimit lim{};
        getrlimit(RLIMIT_FSIZE, &lim);
        // Only the soft limit is lowered and the hard one is kept as it is. A process without
        // privileges cannot raise its hard limit again, so lowering that would make the later
        // part, where the disk has room, impossible.
        const rlim_t hard = lim.rlim_max;
        // With the limit at the file's present size, existing pages can still be rewritten but the
        // file cannot grow. The small value is written before this, so the table already exists by
        // then.
        lim.rlim_cur = static_cast<rlim_t>(st.st_size);
        setrlimit(RLIMIT_FSIZE, &lim);

        // 50000 bytes do not fit in the few pages of a file holding one small integer, so the
        // write has to make the file grow and runs into the limit.
        const std::string big(50000, 'B');
        s->setString("big", big);
        rep.firstFailureLogged = static_cast<int>(errorLines(childLog));
        // check is called first and its result stored, so each of these checks runs even after an
        // earlier one has failed.
        bool good = check(s->getString("big", "") == big, "big not read back");
        s->setInt("small", 2);
        good &= check(s->getInt("small", 0) == 2, "small not read back while full");
        // Together with the write of small above this makes ten further writes. Each replaces the
        // text of the same key, so the one that must be read back ends in "8", from the last i.
        for (int i = 0; i < 9; ++i) s->setString("big2", big + std::to_string(i));
        good &= check(s->getString("big2", "") == big + "8", "big2 not read back");
        good &= check(s->getInt("small", 0) == 2, "small lost");
        rep.moreFailuresLogged = static_cast<int>(errorLines(childLog));
        rep.fileHadBigWhileFull = fileHas("big");

        lim.rlim_cur = hard;
        setrlimit(RLIMIT_FSIZE, &lim);
        // The limit is gone but nothing has told the store so. This write to another key is what
        // has to bring the pending changes into the file, which the check on big further down
        // confirms.
        s->setInt("after", 3);
        good &= check(s->getString("big", "") == big, "big not read back after");
        good &= check(s->getInt("after", 0) == 3, "after not read back");
        rep.fileHasBigAfter = fileHas("big");
        rep.ok = good;
    }
    // Sent only after the block above has closed the store, so the parent finds the file finished
    // and unlocked once it has the report.
    if (write(reportFd, &rep, sizeof rep) != static_cast<ssize_t>(sizeof rep)) _exit(3);
    _exit(0);
}

TEST_F(SettingsStoreTest, WritesThatFailLaterAreKeptForTheRunAndSavedWhenTheDiskHasRoom) {
    const auto [pid, readFd] = forkReporting([&](int fd) { fillTheDisk(file.string(), fd); });
    ASSERT_GE(pid, 0);
    const int fds[2] = {readFd, -1};
    FullDiskReport rep{};
    // One read is enough for the 220 bytes of the report. If the child ended without sending it,
    // the read gives 0 at the end of the pipe; the size check below then fails, after the child
    // has been waited for.
    const ssize_t r = read(fds[0], &rep, sizeof rep);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(r, static_cast<ssize_t>(sizeof rep));

    EXPECT_TRUE(rep.ok) << rep.failure;
    EXPECT_EQ(rep.fileHadBigWhileFull, 0) << "the limit did not stop the write; nothing was tested";
    EXPECT_GE(rep.firstFailureLogged, 1);
    // Two lines are allowed because the first failing write may touch on two kinds of failure.
    // What matters more is the next check: ten further failures must add none.
    EXPECT_LE(rep.firstFailureLogged, 2);
    EXPECT_EQ(rep.moreFailuresLogged, rep.firstFailureLogged) << "the same failure was logged again";
    EXPECT_EQ(rep.fileHasBigAfter, 1);

    EXPECT_EQ(integrity(file), "ok");
    // Opened in the parent, after the child has gone, so these values can only come from the file.
    // Both big and big2 were set while it could not grow.
    auto s = open();
    EXPECT_EQ(s->getString("big", ""), std::string(50000, 'B'));
    EXPECT_EQ(s->getString("big2", ""), std::string(50000, 'B') + "8");
    EXPECT_EQ(s->getInt("small", 0), 2);
    EXPECT_EQ(s->getInt("after", 0), 3);
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

// ---- another program holding the file -------------------------------------------

// How the run's changes reach the file once the lock is gone.
enum class Release { Poll, NextWrite, Close };
const char* describe(Release r) {
    return r == Release::Poll ? "by the frame's poll" : r == Release::NextWrite ? "with the next write" : "at close";
}

// The starting point shared by the lock tests: two counts and a text, in the table shape the store
// accepts as its own.
void seed(const fs::path& file) {
    exec(file,
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
         "INSERT INTO settings VALUES ('retryNum', 3), ('score', 10), ('other', 'a');");
}

TEST_F(SettingsStoreTest, ALockDuringTheRunServesKnownValuesAndSavesOnlyThisRunsChangesAfterIt) {
    for (Release how : {Release::Poll, Release::NextWrite, Release::Close}) {
        SCOPED_TRACE(describe(how));
        fs::remove(file);
        log.lines.clear();
        seed(file);
        auto s = open();
        EXPECT_EQ(s->getInt("score", 0), 10);
        {
            OtherProgram lock(file);
            lock.hold();
            // retryNum was never read by the run: it is known from the open.
            const int64_t count = s->getInt("retryNum", 0) + 1;
            EXPECT_EQ(count, 4) << "a read under the lock gave the default";
            s->setInt("retryNum", count);
            EXPECT_EQ(s->getInt("retryNum", 0), 4);
            EXPECT_EQ(s->getInt("score", 0), 10);
            EXPECT_EQ(s->getString("other", "?"), "a");
            // None of these loops sleeps: the store gets nothing but the calls and the amounts
            // passed in. While the lock is held, twenty polls must not get anything into the file.
            for (int i = 0; i < 20; ++i) s->poll(0.1);
            // Asked through the program that holds the lock, because another connection could not
            // read the file at this point.
            EXPECT_EQ(lock.value("retryNum"), "3") << "written through the lock?";
            // The other program changes a key this run did not touch.
            lock.exec("UPDATE settings SET value = 'b' WHERE key = 'other'");
            lock.release();
        }
        if (how == Release::Poll) {
            // Sixty polls of 0.01, 0.6 in all, have to be enough for the store to notice that the
            // lock is gone and to save.
            for (int i = 0; i < 60; ++i) s->poll(0.01);
        } else if (how == Release::NextWrite) {
            s->setBool("isPingFen", true);
        }
        if (how == Release::Close) s.reset();
        // retryNum comes from this run and other from the other program. Writing back all the
        // values known since the open would have turned other into "a" again, so only the touched
        // key may be saved.
        Rows want = {{"other", "b"}, {"retryNum", "4"}, {"score", "10"}};
        // The query sorts by key and isPingFen comes before other, so the additional row belongs
        // at the front.
        if (how == Release::NextWrite) want.insert(want.begin(), {"isPingFen", "1"});
        EXPECT_EQ(query(file, "select key, value from settings order by key"), want);
        // After a release at close there is no store left to ask, and only the file is checked.
        if (s) {
            EXPECT_EQ(s->getString("other", "?"), "b") << "the other program's value is read again";
        }
        s.reset();
        EXPECT_TRUE(log.contains("can be written again")) << log.text();
        EXPECT_EQ(integrity(file), "ok");
    }
}

TEST_F(SettingsStoreTest, ALockHeldAtStartKeepsTheRunsProgressUntilTheFileIsFree) {
    for (Release how : {Release::Poll, Release::Close}) {
        SCOPED_TRACE(describe(how));
        fs::remove(file);
        log.lines.clear();
        seed(file);
        std::unique_ptr<SettingsStore> s;
        {
            OtherProgram lock(file);
            lock.hold();
            // The lock is already held when the store opens, so it has never seen the stored 10
            // and 3. It must neither take the locked file for a broken one nor lose what the run
            // sets.
            s = open();
            EXPECT_TRUE(log.contains("is locked by another program")) << log.text();
            s->setInt("score", 25);
            s->setBool("isPingFen", true);
            EXPECT_EQ(s->getInt("score", 0), 25);
            EXPECT_TRUE(s->getBool("isPingFen", false));
            for (int i = 0; i < 20; ++i) s->poll(0.1);
            EXPECT_EQ(lock.value("score"), "10");
            lock.release();
        }
        if (how == Release::Poll) {
            for (int i = 0; i < 60; ++i) s->poll(0.01);
            // retryNum was not touched during the lock. Getting 3 and not the default 0 shows that
            // the store has gone back to reading the file.
            EXPECT_EQ(s->getInt("retryNum", 0), 3) << "reads come from the file again";
            s->setInt("later", 1);
        } else {
            s.reset();
        }
        Rows want = {{"isPingFen", "1"}, {"other", "a"}, {"retryNum", "3"}, {"score", "25"}};
        // later sorts between isPingFen and other, hence the second place.
        if (how == Release::Poll) want.insert(want.begin() + 1, {"later", "1"});
        EXPECT_EQ(query(file, "select key, value from settings order by key"), want);
        s.reset();
        EXPECT_EQ(integrity(file), "ok");
        EXPECT_TRUE(brokenFiles().empty());
    }
}

// ---- changes kept as what the run did -----------------------------------------

// What a run does to one key.
struct Op {
    enum Kind { Add, AtLeast, SetInt, SetText } kind;
    // The step for Add, the value for AtLeast and SetInt; not used for SetText.
    int64_t n = 0;
    int64_t def = 0;  // Add: the default the count starts from
    std::string text;
};
Op add(int64_t n, int64_t def = 0) { return {Op::Add, n, def, ""}; }
Op atLeast(int64_t v) { return {Op::AtLeast, v, 0, ""}; }
Op setTo(int64_t v) { return {Op::SetInt, v, 0, ""}; }
Op setText(const std::string& t) { return {Op::SetText, 0, 0, t}; }

// Runs the ops on the key; returns what the last addInt returned.
int64_t apply(SettingsStore& s, const std::string& key, const std::vector<Op>& ops) {
    // Stays 0 when the list has no Add, so a caller should use the result only after at least one.
    int64_t last = 0;
    for (const Op& op : ops) {
        switch (op.kind) {
            case Op::Add:
                last = s.addInt(key, op.n, op.def);
                break;
            case Op::AtLeast:
                s.setIntMax(key, op.n);
                break;
            case Op::SetInt:
                s.setInt(key, op.n);
                break;
            case Op::SetText:
                s.setString(key, op.text);
                break;
        }
    }
    return last;
}

// A stored value as an SQL literal for the seed, "" for none.
void seedKeys(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& rows) {
    // Keys are pasted between single quotes as they are, so a key must not contain one. The
    // literals bring their own quotes: 40 is stored as an integer and '40' as a text.
    std::string sql = "CREATE TABLE settings(key TEXT PRIMARY KEY, value);";
    for (const auto& [key, literal] : rows)
        if (!literal.empty()) sql += "INSERT INTO settings VALUES ('" + key + "', " + literal + ");";
    exec(file, sql);
}

std::string storedText(const fs::path& file, const std::string& key) {
    // The type is put in front so that the integer 41 and the text "41" compare as different. A
    // key without a row gives "none".
    const Rows r = query(file, "select typeof(value) || ':' || value from settings where key = '" + key + "'");
    return r.empty() ? "none" : r[0][0];
}

TEST_F(SettingsStoreTest, CountsAndBestsAreAppliedToTheStoredValue) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* what;
        std::string stored;  // SQL literal, "" for none
        Op op;
        std::string after;  // typeof:value in the file
    };
    // Where the stored value is no integer, the count starts from the default: 2.5 with add(1, 7)
    // gives 7 + 1 = 8, and an empty entry with add(1, -1) gives -1 + 1 = 0. At the ends of the
    // 64-bit range a step outwards leaves the value where it is instead of wrapping round.
    const Case cases[] = {
        {"a count goes on from the stored one", "40", add(1), "integer:41"},
        {"a step back", "0", add(-1), "integer:-1"},
        {"nothing stored: the count starts at its default", "", add(1, -1), "integer:0"},
        {"a text is not a count: the default is", "'40'", add(1), "integer:1"},
        {"a real is not a count either", "2.5", add(1, 7), "integer:8"},
        {"the top of the range holds", std::to_string(max), add(1), "integer:" + std::to_string(max)},
        {"the bottom too", std::to_string(min), add(-1), "integer:" + std::to_string(min)},
        {"a best below the stored one keeps it", "500", atLeast(2), "integer:500"},
        {"a best above it replaces it", "500", atLeast(600), "integer:600"},
        {"an equal best", "500", atLeast(500), "integer:500"},
        {"a first best", "", atLeast(7), "integer:7"},
        {"a best over a text", "'x'", atLeast(7), "integer:7"},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    // All the cases share one file and one open store; the description is the key that keeps them
    // apart.
    for (const auto& c : cases) rows.emplace_back(c.what, c.stored);
    seedKeys(file, rows);
    auto s = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t returned = apply(*s, c.what, {c.op});
        EXPECT_EQ(storedText(file, c.what), c.after) << "in the file as soon as the call returns";
        EXPECT_EQ("integer:" + std::to_string(s->getInt(c.what, 12345)), c.after);
        // Only addInt returns a value, which must be the new count as stored and not the step.
        if (c.op.kind == Op::Add) {
            EXPECT_EQ("integer:" + std::to_string(returned), c.after);
        }
    }
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

// The file is locked when the store opens, so every read gives its default;
// what the run does meanwhile reaches the file as what it did: increments
// onto the stored count, a best kept as the larger, a plain set as set.
TEST_F(SettingsStoreTest, ChangesMadeWhileTheStoredValuesWereUnknownLandOnThemWhenTheFileComesBack) {
    struct Case {
        const char* key;
        std::string stored;  // SQL literal, "" for none
        std::vector<Op> ops;
        std::string readDuringLock;  // getInt (or getString for texts) while locked
        std::string after;           // typeof:value in the file afterwards
    };
    // Two results are traced for each case: what the run sees, starting from defaults, and what
    // the file gets. The rotation step reads -1 + 1 + 1 - 1 = 0 under the lock, while its net step
    // of +1 turns the stored 3 into 4. A plain set cuts off the stored value: 40, set to 7, then
    // +1, is 8 in both places.
    const Case cases[] = {
        {"one game over", "40", {add(1)}, "1", "integer:41"},
        {"three game overs", "40", {add(1), add(1), add(1)}, "3", "integer:43"},
        {"a count never stored", "", {add(1), add(1)}, "2", "integer:2"},
        {"a count and its take-back", "5", {add(1), add(-1)}, "0", "integer:5"},
        {"a rotation step from its default", "3", {add(1, -1), add(1, -1), add(-1, -1)}, "0", "integer:4"},
        {"a best below the stored one", "500", {atLeast(2)}, "2", "integer:500"},
        {"a best above the stored one", "500", {atLeast(600)}, "600", "integer:600"},
        {"a best never stored", "", {atLeast(2)}, "2", "integer:2"},
        {"a plain set stands", "40", {setTo(7)}, "7", "integer:7"},
        {"a plain set, then a count", "40", {setTo(7), add(1)}, "8", "integer:8"},
        {"a count, then a plain set", "40", {add(1), setTo(0)}, "0", "integer:0"},
        {"a best after a plain set", "40", {setTo(7), atLeast(9)}, "9", "integer:9"},
        {"a text set", "'a'", {setText("b")}, "b", "text:b"},
        {"untouched", "'keep'", {}, "default", "text:keep"},
    };
    for (Release how : {Release::Poll, Release::NextWrite, Release::Close}) {
        SCOPED_TRACE(describe(how));
        fs::remove(file);
        log.lines.clear();
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& c : cases) rows.emplace_back(c.key, c.stored);
        seedKeys(file, rows);
        std::unique_ptr<SettingsStore> s;
        {
            OtherProgram lock(file);
            lock.hold();
            s = open();
            ASSERT_TRUE(log.contains("is locked by another program")) << log.text();
            for (const auto& c : cases) {
                SCOPED_TRACE(c.key);
                // Asked before the run touches the key; a set made by the run itself would make
                // its value known.
                EXPECT_FALSE(s->knows(c.key));
                apply(*s, c.key, c.ops);
                const bool text = c.after.rfind("text:", 0) == 0;
                // The expected end value decides which getter is used. The default -999 appears in
                // none of the cases, so an integer case that fell back to it would fail.
                const std::string read = text ? s->getString(c.key, "default") : std::to_string(s->getInt(c.key, -999));
                EXPECT_EQ(read, c.readDuringLock);
            }
            for (int i = 0; i < 20; ++i) s->poll(0.1);
            EXPECT_EQ(lock.value("one game over"), "40") << "written through the lock?";
            lock.release();
        }
        if (how == Release::Poll) {
            for (int i = 0; i < 60; ++i) s->poll(0.01);
        } else if (how == Release::NextWrite) {
            // A write to a key outside the table has to carry all the pending changes with it, not
            // only its own.
            s->setBool("isPingFen", true);
        } else {
            s.reset();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(storedText(file, c.key), c.after);
            if (!s) continue;
            EXPECT_TRUE(s->knows(c.key));
            if (c.after.rfind("integer:", 0) == 0) {
                EXPECT_EQ("integer:" + std::to_string(s->getInt(c.key, -999)), c.after) << "the next read";
            }
        }
        s.reset();
        // "not an error" is SQLite's text for the success code. Finding it in the log would mean
        // that a failure was described after the connection's error state had already been reset.
        EXPECT_EQ(log.count("not an error"), 0u) << log.text();
        EXPECT_EQ(integrity(file), "ok");
    }
}

// A lock that starts during the run: the values are known from the open,
// and a count made under the lock goes onto whatever the other program left.
TEST_F(SettingsStoreTest, ACountMadeUnderALockGoesOntoWhatTheOtherProgramLeft) {
    // Under the lock the run sees 3 + 1 = 4 and the larger of 10 and 8. The other program then
    // leaves 100 and 5, so the changes must come out as 100 + 1 = 101 and the larger of 5 and 8.
    // Saving the seen values 4 and 10 would undo the other program's work.
    seed(file);
    auto s = open();
    {
        OtherProgram lock(file);
        lock.hold();
        EXPECT_TRUE(s->knows("retryNum")) << "known from the open";
        EXPECT_FALSE(s->knows("never stored")) << "the other program may write it meanwhile";
        EXPECT_EQ(s->addInt("retryNum", 1, 0), 4);
        s->setIntMax("score", 8);
        EXPECT_EQ(s->getInt("score", 0), 10);
        lock.exec("UPDATE settings SET value = 100 WHERE key = 'retryNum'");
        lock.exec("UPDATE settings SET value = 5 WHERE key = 'score'");
        lock.release();
    }
    for (int i = 0; i < 60; ++i) s->poll(0.01);
    EXPECT_EQ(query(file, "select key, value from settings order by key"),
              (Rows{{"other", "a"}, {"retryNum", "101"}, {"score", "8"}}));
    EXPECT_EQ(s->getInt("retryNum", 0), 101);
}

// Bytes the program holds on its heap now.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Blocks in the heap's arena, and large ones mapped on their own.
    const struct mallinfo2 m = mallinfo2();
    // Both figures are needed: the allocator maps large blocks separately and leaves them out of
    // the first one, so growth in one big buffer would otherwise be missed.
    return m.uordblks + m.hblkhd;
#endif
}

// A week of rounds while the file stays locked: every game over counts one
// more and may raise the best. What the run keeps meanwhile does not grow
// with the rounds (the old list of changes grew by a change per call and per
// key, and every read walked it), and once the lock ends the counts land on
// what the file holds and the best is the larger.
TEST_F(SettingsStoreTest, ChangesPendingUnderALongLockFoldIntoOnePerKey) {
    // The warm-up lets the first entries for the three keys and the caches come into being before
    // the first measurement, so that the difference shows only what further rounds add.
    constexpr int kWarmUp = 500, kRounds = 20000;
    for (const bool lockedAtStart : {false, true}) {
        SCOPED_TRACE(lockedAtStart ? "locked from the start" : "locked during the run");
        fs::remove(file);
        seed(file);
        std::unique_ptr<SettingsStore> s;
        OtherProgram lock(file);
        // The two variants differ only in whether the store opens before or after the lock is
        // taken, that is, whether it knows the stored values while the rounds run.
        if (!lockedAtStart) s = open();
        lock.hold();
        if (lockedAtStart) s = open();
        auto round = [&](int i) {
            s->addInt("retryNum", 1, 0);
            s->setIntMax("score", i % 1000);
            // newKey is not in the seed. Its default 7 may be counted once only, at the start, and
            // not again with each of the folded calls.
            s->addInt("newKey", 2, 7);
        };
        for (int i = 0; i < kWarmUp; ++i) round(i);
        const size_t before = heapInUse();
        for (int i = kWarmUp; i < kRounds; ++i) round(i);
        const size_t after = heapInUse();
        // A list of every change held about 400 bytes per round here (7.7 MB
        // over these rounds); the slack is for SQLite's and the allocator's
        // own ups and downs (up to about 20 kB seen).
        EXPECT_LT(after, before + 256 * 1024)
            << "grew by " << (after - before) << " bytes over " << (kRounds - kWarmUp) << " rounds";
        EXPECT_EQ(lock.integer("retryNum"), 3) << "written through the lock?";
        lock.release();
        for (int i = 0; i < 60; ++i) s->poll(0.01);
        // After 20000 rounds newKey is 7 + 2 * 20000 = 40007 and retryNum is 3 + 20000 = 20003.
        // The highest i % 1000 is 999, which beats the stored 10.
        EXPECT_EQ(query(file, "select key, value from settings order by key"),
                  (Rows{{"newKey", std::to_string(7 + 2 * kRounds)},
                        {"other", "a"},
                        {"retryNum", std::to_string(3 + kRounds)},
                        {"score", "999"}}));
    }
}

// Folding changes nothing of what the changes come to, at the ends of the
// range too: each sequence, applied under a lock to the stored value, gives
// what applying its calls one by one to that value gives.
TEST_F(SettingsStoreTest, FoldedChangesComeToWhatTheCallsOneByOneComeTo) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Call {
        enum { Add, Max, Set } kind;
        int64_t n;
    };
    struct Case {
        const char* what;
        std::optional<int64_t> stored;
        std::vector<Call> calls;
        int64_t expected;
    };
    // The cases near the limits show why a plain sum is not enough. From kMax - 1, adding 5 stops
    // at kMax and taking 5 away gives kMax - 5, while the sum 0 would give kMax - 1. From -10,
    // adding kMax and then 5 gives kMax - 5, though kMax + 5 itself does not fit in 64 bits. A
    // raise in between counts in its place: 10 + 1 = 11, raised to 20, plus 1 is 21.
    const Case cases[] = {
        {"increments", 3, {{Call::Add, 1}, {Call::Add, 1}, {Call::Add, 5}}, 10},
        {"increments from the default", std::nullopt, {{Call::Add, 1}, {Call::Add, 1}}, 9},  // default 7
        {"up then down at the top", kMax - 1, {{Call::Add, 5}, {Call::Add, -5}}, kMax - 5},
        {"down then up at the bottom", kMin + 1, {{Call::Add, -5}, {Call::Add, 5}}, kMin + 5},
        {"increments that together leave the range", -10, {{Call::Add, kMax}, {Call::Add, 5}}, kMax - 5},
        {"raises", 10, {{Call::Max, 4}, {Call::Max, 12}, {Call::Max, 11}}, 12},
        {"raises below the stored value", 50, {{Call::Max, 4}, {Call::Max, 12}}, 50},
        {"a raise between increments", 10, {{Call::Add, 1}, {Call::Max, 20}, {Call::Add, 1}}, 21},
        {"a set, then increments", 10, {{Call::Set, 100}, {Call::Add, 1}, {Call::Add, 1}}, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        exec(file, "CREATE TABLE settings(key TEXT PRIMARY KEY, value)");
        if (c.stored) exec(file, "INSERT INTO settings VALUES ('k', " + std::to_string(*c.stored) + ")");
        // Opened before the lock is taken, so the store knows the stored value and its answer
        // under the lock can be held against the same expected number as the saved one.
        auto s = open();
        {
            OtherProgram lock(file);
            lock.hold();
            for (const Call& call : c.calls) {
                // Each increment passes the default 7, but it shows only in the case with nothing
                // stored: 7 + 1 + 1 = 9.
                if (call.kind == Call::Add) s->addInt("k", call.n, 7);
                if (call.kind == Call::Max) s->setIntMax("k", call.n);
                if (call.kind == Call::Set) s->setInt("k", call.n);
            }
            EXPECT_EQ(s->getInt("k", 0), c.expected) << "as the run sees it";
            lock.release();
        }
        for (int i = 0; i < 60; ++i) s->poll(0.01);
        OtherProgram after(file);
        EXPECT_EQ(after.integer("k"), c.expected) << "as saved";
    }
}

TEST_F(SettingsStoreTest, KnowsSaysWhetherAReadAnswersFromTheFile) {
    seed(file);
    {
        auto s = open();
        EXPECT_TRUE(s->knows("score"));
        // An absent key counts as known while the file can be read, because the default is then
        // the right answer and not a stopgap.
        EXPECT_TRUE(s->knows("never stored")) << "the file answers: nothing is stored";
    }
    {
        OtherProgram lock(file);
        lock.hold();
        auto s = open();
        EXPECT_FALSE(s->knows("score"));
        s->setInt("score", 3);
        EXPECT_TRUE(s->knows("score")) << "this run's own value";
        s->addInt("retryNum", 1, 0);
        // The run knows its own step but not the number it will land on, so the value read now may
        // still change. After a plain set the result no longer depends on the file, which is why
        // score above is known.
        EXPECT_FALSE(s->knows("retryNum")) << "a count is not a value";
        lock.release();
        for (int i = 0; i < 60; ++i) s->poll(0.01);
        EXPECT_TRUE(s->knows("retryNum"));
        EXPECT_TRUE(s->knows("other"));
    }
    auto memory = open(dir);  // a folder: in memory for the run
    EXPECT_TRUE(memory->knows("score")) << "nothing is hidden when there is no file";
}

// ---- the file is the game's own ------------------------------------------------

TEST_F(SettingsStoreTest, ASymbolicLinkAtTheFileIsNotFollowed) {
    const fs::path victim = dir / "other-program.db";
    const fs::path plain = dir / "notes.txt";
    struct Case {
        const char* what;
        fs::path target;
    };
    // The targets cover what could go wrong through a link: writing into a foreign database,
    // moving a foreign file aside as broken, creating a file where there was none, and reading a
    // valid store that lies elsewhere.
    const Case cases[] = {
        {"a link to another program's database", victim},
        {"a link to a file that is not a database", plain},
        {"a link to nothing", dir / "missing.db"},
        {"a link to a settings store", dir / "elsewhere.sqlite3"},
    };
    exec(victim, "CREATE TABLE mine(a); INSERT INTO mine VALUES (1);");
    writeBytes(plain, "some notes");
    seedKeys(dir / "elsewhere.sqlite3", {{"score", "10"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        // Removes the link made by the previous case, not what it points to.
        fs::remove(file);
        // Recorded before the store opens. For the link to nothing this is false and has to stay
        // false, since opening a database through such a link could create the target.
        const bool existed = fs::exists(c.target);
        const std::string before = existed ? readBytes(c.target) : "";
        fs::create_symlink(c.target, file);
        {
            auto s = open();
            EXPECT_EQ(s->getInt("score", -1), -1) << "nothing is read through the link";
            s->setInt("score", 57);
            s->addInt("retryNum", 1, 0);
            EXPECT_EQ(s->getInt("score", 0), 57) << "kept in memory for the run";
            EXPECT_EQ(s->getInt("retryNum", 0), 1);
            EXPECT_TRUE(s->knows("score"));
        }
        EXPECT_EQ(errorLines(log), 1u) << log.text();
        EXPECT_TRUE(log.contains(file.string() + " (it is a symbolic link")) << log.text();
        EXPECT_TRUE(fs::is_symlink(file)) << "the link is left as it is";
        EXPECT_EQ(fs::exists(c.target), existed);
        if (existed) {
            EXPECT_EQ(readBytes(c.target), before) << "the link's target is not touched";
        }
        EXPECT_TRUE(brokenFiles().empty());
    }
}

// The data folder itself reached through a link (a home folder on another
// disk) is the player's choice, not a planted link: the store works there.
TEST_F(SettingsStoreTest, AFolderReachedThroughALinkIsUsed) {
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const fs::path through = dir / "link" / "settings.sqlite3";
    {
        auto s = open(through);
        s->setInt("score", 5);
    }
    // Read by its real path, which shows that the file was made in the folder behind the link.
    EXPECT_EQ(query(dir / "real" / "settings.sqlite3", "select value from settings"), (Rows{{"5"}}));
    EXPECT_EQ(open(through)->getInt("score", 0), 5);
    EXPECT_EQ(errorLines(log), 0u) << log.text();
}

// A backup or sync tool renames the file and puts a copy back; the game
// goes on with the copy, its changes saved there.
TEST_F(SettingsStoreTest, AFileReplacedUnderTheGameIsOpenedAgainAndGetsTheRunsChanges) {
    const fs::path moved = dir / "settings.sqlite3.moved";
    enum class Replace { CopyBack, CopyBackAfterAWrite, Link, Nothing };
    struct Case {
        const char* what;
        Replace replace;
        Release noticed;
        Rows newFile;   // key, value at the path afterwards (none when it is no file of ours)
        bool notSaved;  // the run's changes are said to be lost at exit
    };
    // The numbers follow from the seed: retryNum 3 becomes 4 before the file is moved, the copy
    // therefore holds 4, and the second count makes it 5; score is set to 11. The value b is
    // written into the copy alone, so finding it shows which file was used and that the run did
    // not write back its own older "a".
    const Case cases[] = {
        {"a copy, noticed by the frame's poll",
         Replace::CopyBack,
         Release::Poll,
         {{"other", "b"}, {"retryNum", "5"}, {"score", "11"}},
         false},
        {"a copy, noticed at the next write",
         Replace::CopyBack,
         Release::NextWrite,
         {{"other", "b"}, {"retryNum", "5"}, {"score", "11"}},
         false},
        {"a copy put back after a write failed",
         Replace::CopyBackAfterAWrite,
         Release::Poll,
         {{"other", "b"}, {"retryNum", "5"}, {"score", "11"}},
         false},
        {"a copy, noticed at close",
         Replace::CopyBackAfterAWrite,
         Release::Close,
         {{"other", "b"}, {"retryNum", "5"}, {"score", "11"}},
         false},
        {"a link put back", Replace::Link, Release::Poll, {}, false},
        {"nothing put back", Replace::Nothing, Release::Close, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        fs::remove(moved);
        log.lines.clear();
        seed(file);  // retryNum 3, score 10, other 'a'
        auto s = open();
        EXPECT_EQ(s->addInt("retryNum", 1, 0), 4);

        // Renaming does not disturb an open descriptor: the store is still connected to the moved
        // file. Without noticing the change at the path it would go on writing there, which the
        // last check of the loop rules out by expecting retryNum 4 and score 10 in it.
        fs::rename(file, moved);
        auto putBack = [&] {
            if (c.replace == Replace::Link) {
                fs::create_symlink(moved, file);
                return;
            }
            if (c.replace == Replace::Nothing) return;
            fs::copy_file(moved, file);
            OtherProgram(file).exec("UPDATE settings SET value = 'b' WHERE key = 'other'");
        };
        // For the two cases with a write in between, the path stays empty until the run has made
        // its second change.
        if (c.replace != Replace::CopyBackAfterAWrite) putBack();
        if (c.noticed == Release::Poll) {
            for (int i = 0; i < 60; ++i) s->poll(0.01);
            if (c.replace == Replace::CopyBack) {
                EXPECT_EQ(s->getString("other", "?"), "b") << "read from the copy";
            }
        }
        // The count the run sees goes on to 5 whatever lies at the path by now, a copy, a link or
        // nothing.
        EXPECT_EQ(s->addInt("retryNum", 1, 0), 5);
        s->setInt("score", 11);
        if (c.replace == Replace::CopyBackAfterAWrite) {
            putBack();
            if (c.noticed == Release::Poll)
                for (int i = 0; i < 60; ++i) s->poll(0.01);
        }
        s.reset();

        if (!c.newFile.empty()) {
            EXPECT_EQ(query(file, "select key, value from settings order by key"), c.newFile);
            EXPECT_EQ(integrity(file), "ok");
        }
        // With nothing put back there is no other file to report; the run's changes are named as
        // lost when the store closes instead. A link does count as a replacement, but is then
        // refused.
        EXPECT_EQ(log.count("was replaced by another file"), c.replace == Replace::Nothing ? 0u : 1u) << log.text();
        EXPECT_EQ(log.contains("not saved in " + file.string() + " at exit: 'retryNum', 'score'"), c.notSaved)
            << log.text();
        if (c.replace == Replace::Link) {
            EXPECT_TRUE(log.contains("it is a symbolic link")) << log.text();
            EXPECT_TRUE(fs::is_symlink(file));
        }
        EXPECT_EQ(log.count("not an error"), 0u) << log.text();
        // What the tool moved away is its own: the run wrote only its first
        // change there.
        EXPECT_EQ(query(moved, "select key, value from settings order by key"),
                  (Rows{{"other", "a"}, {"retryNum", "4"}, {"score", "10"}}));
    }
}

// ---- what cannot be saved is said ------------------------------------------------

TEST_F(SettingsStoreTest, ChangesStillPendingAtCloseAreTriedOnceMoreThenNamed) {
    enum class Hold { ReadTransaction, Exclusive, ExclusiveFromTheStart, ReleasedBeforeClose };
    struct Case {
        const char* what;
        Hold hold;
    };
    const Case cases[] = {
        {"a read transaction held across the close", Hold::ReadTransaction},
        {"an exclusive lock taken during the run", Hold::Exclusive},
        {"an exclusive lock held since the start", Hold::ExclusiveFromTheStart},
        {"a lock released just before the close", Hold::ReleasedBeforeClose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        log.lines.clear();
        seed(file);
        OtherProgram other(file);
        std::unique_ptr<SettingsStore> s;
        // Taken before the open for this one case; the other locks start only once the store has
        // read the file.
        if (c.hold == Hold::ExclusiveFromTheStart) other.hold();
        s = open();
        if (c.hold == Hold::ReadTransaction) {
            // A plain BEGIN takes no lock yet. The read that follows takes a shared one and the
            // open transaction keeps it, so the store can still read the file but cannot finish a
            // write.
            other.exec("BEGIN");
            EXPECT_EQ(other.value("retryNum"), "3");  // the read that holds the shared lock
        } else if (c.hold != Hold::ExclusiveFromTheStart) {
            other.hold();
        }
        s->addInt("retryNum", 1, 0);
        s->setIntMax("score", 12);
        // No poll and no write comes between this release and the close, so only the attempt made
        // while closing can save the two changes.
        if (c.hold == Hold::ReleasedBeforeClose) other.release();
        s.reset();

        const bool lost = c.hold != Hold::ReleasedBeforeClose;
        // Both keys must be named in one line, along with SQLite's text for a busy database. When
        // the lock went in time, the line must be absent.
        EXPECT_EQ(log.count("not saved in " + file.string() + " at exit: 'retryNum', 'score' (database is locked)"),
                  lost ? 1u : 0u)
            << log.text();
        EXPECT_EQ(log.count("not an error"), 0u) << log.text();
        if (c.hold != Hold::ReleasedBeforeClose) other.release();
        // Read through the other connection after the locks are gone: the seed's 3 and 10 where
        // the changes were lost, otherwise 3 + 1 = 4 and the larger of 10 and 12.
        EXPECT_EQ(other.value("retryNum"), lost ? "3" : "4");
        EXPECT_EQ(other.value("score"), lost ? "10" : "12");
    }
}

// Every failure line gives SQLite's own words for it.
TEST_F(SettingsStoreTest, AFailedWriteIsLoggedWithSqlitesOwnText) {
    seed(file);
    auto s = open();
    OtherProgram other(file);
    other.exec("BEGIN");
    // This read starts the shared lock; without it the BEGIN alone would not keep the write below
    // from succeeding.
    EXPECT_EQ(other.value("score"), "10");
    s->setInt("score", 11);
    EXPECT_EQ(log.count("write failed for 'score' in " + file.string() + " (database is locked)"), 1u) << log.text();
    EXPECT_EQ(log.count("not an error"), 0u) << log.text();
    // Ends the read transaction before the locals are destroyed, so the store is not held up by it
    // when it closes.
    other.exec("COMMIT");
}

// ---- values too large to use --------------------------------------------------------

TEST_F(SettingsStoreTest, AValueLargerThanTheGameCanUseIsNeverRead) {
    const size_t limit = kSettingsValueMaxBytes;
    const size_t junk = 32u << 20;
    // In SQLite's printf a precision on %c repeats the character, so the large values are built
    // inside the database: one byte over the limit, exactly at it, and 32 MiB.
    exec(file,
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
         "INSERT INTO settings VALUES ('curDate', printf('%.*c', " +
             std::to_string(limit + 1) +
             ", 'x')),"
             " ('atTheLimit', printf('%.*c', " +
             std::to_string(limit) +
             ", 'y')),"
             " ('junk', printf('%.*c', " +
             std::to_string(junk) + ", 'z')), ('score', 5);");
    // Sets the peak back to the present use, so that the peak read further down belongs to the
    // store's work and not to building the large values.
    sqlite3_memory_highwater(1);
    const sqlite3_int64 before = sqlite3_memory_used();
    auto s = open();
    // If SQLite were built or set up without memory statistics, both figures would be 0 and the
    // comparison of the peak below would pass without having measured anything.
    ASSERT_GT(sqlite3_memory_used(), before) << "SQLite keeps no memory figures; nothing would be measured";
    EXPECT_EQ(s->getString("curDate", "{}"), "{}");
    // Asked twice on purpose, and once more as an integer: the value that is too large may be
    // reported only the first time.
    EXPECT_EQ(s->getString("curDate", "{}"), "{}");
    EXPECT_EQ(s->getInt("curDate", 4), 4);
    EXPECT_EQ(s->getString("atTheLimit", "").size(), limit);
    EXPECT_EQ(s->getInt("score", 0), 5);
    // Counting onto the oversized value works like counting onto a text: 0 + 1 = 1, and the row is
    // replaced. It adds no error line either, as the total of one below shows.
    EXPECT_EQ(s->addInt("junk", 1, 0), 1) << "not a count: the default is";
    // SQLite's own allocations stayed far below the junk's size: it was
    // neither read at the open nor at the write.
    EXPECT_LT(sqlite3_memory_highwater(0) - before, static_cast<sqlite3_int64>(junk / 4));
    EXPECT_EQ(log.count("the value of 'curDate' in " + file.string() + " is " + std::to_string(limit + 1) + " bytes"),
              1u)
        << "said once\n"
        << log.text();
    EXPECT_EQ(errorLines(log), 1u) << log.text();

    s->setString("curDate", R"({"yday":5})");
    EXPECT_EQ(s->getString("curDate", "{}"), R"({"yday":5})") << "a write replaces it";
    EXPECT_EQ(storedText(file, "junk"), "integer:1");
}

}  // namespace
