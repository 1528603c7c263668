// Text from outside the program as it goes into the log.
#include <gtest/gtest.h>

#include <string>

#include "bv/core/Log.h"

using namespace bv;

TEST(LogSafe, EscapesWhatCouldBreakOrFakeALine) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain", "promo_en.png", "promo_en.png"},
        {"empty", "", ""},
        {"newline", "http://a/\n[INFO] create http", "http://a/\\n[INFO] create http"},
        {"carriage return and tab", "a\r\tb", "a\\r\\tb"},
        {"backslash stays unambiguous", "a\\nb", "a\\\\nb"},
        {"escape sequence", "\x1b[2Jgone", "\\x1b[2Jgone"},
        {"nul and delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"chinese kept", "发起请求失败", "发起请求失败"},
        {"c1 control",
         "a\xc2\x9b"
         "31mb",
         "a\\u009b31mb"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut sequence at the end", "ok\xe4\xb8", "ok\\xe4\\xb8"},
        {"four-byte kept", "\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},
    };
    for (const auto& c : cases) EXPECT_EQ(logSafe(c.in), c.out) << c.name;
}

TEST(LogSafe, LongTextIsCutWithItsLengthNoted) {
    struct Case {
        std::string in;
        std::string kept;
        bool cut;
    };
    const std::string exact(kLogTextMaxChars, 'x');
    const std::vector<Case> cases = {
        {exact, exact, false},
        {exact + "y", exact, true},
        {std::string(2 << 20, '['), std::string(kLogTextMaxChars, '['), true},
        // Characters, not bytes: 300 three-byte characters keep 256 of them whole.
        {[] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += "中";
             return s;
         }(),
         [] {
             std::string s;
             for (size_t i = 0; i < kLogTextMaxChars; ++i) s += "中";
             return s;
         }(),
         true},
        // Escapes count as the one character they stand for.
        {std::string(300, '\n'),
         [] {
             std::string s;
             for (size_t i = 0; i < kLogTextMaxChars; ++i) s += "\\n";
             return s;
         }(),
         true},
    };
    for (const auto& c : cases) {
        const std::string out = logSafe(c.in);
        EXPECT_EQ(out.substr(0, c.kept.size()), c.kept);
        const std::string note = "... (cut, " + std::to_string(c.in.size()) + " bytes in all)";
        EXPECT_EQ(out, c.cut ? c.kept + note : c.kept) << c.in.size();
    }
}
