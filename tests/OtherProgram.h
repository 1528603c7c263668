#pragma once
// A second connection to a settings file, the way another program (the
// sqlite3 tool, a backup) would open it: it runs SQL, and with hold() keeps an
// exclusive transaction open until release() or its end.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace bv::test {

class OtherProgram {
public:
    explicit OtherProgram(const std::filesystem::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK); }
    ~OtherProgram() {
        if (!sqlite3_get_autocommit(db_)) exec("COMMIT");
        sqlite3_close(db_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    void hold() { exec("BEGIN EXCLUSIVE"); }
    void release() { exec("COMMIT"); }

    // A value as the file holds it (inside the hold, while there is one), as
    // text; "none" when the key is not stored.
    std::string value(const std::string& key) {
        std::string out = "none";
        read(key, [&](sqlite3_stmt* s) { out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
        return out;
    }
    // The stored integer, or `missing`.
    int64_t integer(const std::string& key, int64_t missing = -999) {
        int64_t out = missing;
        read(key, [&](sqlite3_stmt* s) { out = sqlite3_column_int64(s, 0); });
        return out;
    }

private:
    template <class F>
    void read(const std::string& key, F&& take) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "select value from settings where key = ?1", -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(s) == SQLITE_ROW) take(s);
        }
        sqlite3_finalize(s);
    }

    sqlite3* db_ = nullptr;
};

}  // namespace bv::test
