// JSON from outside the program, read with a bound on its nesting.
#include <gtest/gtest.h>

#include <string>

#include "bv/storage/Json.h"

using namespace bv;

namespace {
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

TEST(JsonBounded, NestingDepthCountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        size_t depth;
    };
    const std::vector<Case> cases = {
        {"1", 0},
        {"{}", 1},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"("[[[[")", 0},
        {R"({"a":"\"[[[","b":"\\"})", 1},
        {R"(["\\\"[["])", 1},
        {"[[]][[[]]]", 3},
        {"]]][", 1},
        {nested(64), 64},
        {nested(65), 65},
        // It stops at one past the limit, however deep the text goes.
        {std::string(70000, '['), 65},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.text.substr(0, 40);
    EXPECT_EQ(jsonNestingDepth(nested(3), 2), 3u);
}

TEST(JsonBounded, DeeperThanTheLimitIsNotJson) {
    const nlohmann::json ok = parseJsonBounded(R"({"ret":0,"msg":)" + nested(63) + "}");
    ASSERT_FALSE(ok.is_discarded());
    EXPECT_EQ(ok["ret"], 0);
    EXPECT_TRUE(parseJsonBounded(R"({"ret":0,"msg":)" + nested(64) + "}").is_discarded());
    EXPECT_TRUE(parseJsonBounded(R"({"ret":1,"msg":)" + nested(70000) + "}").is_discarded());
    EXPECT_TRUE(parseJsonBounded("<html>").is_discarded());
    EXPECT_TRUE(parseJsonBounded("").is_discarded());
    // Brackets inside strings do not count against the limit.
    EXPECT_EQ(parseJsonBounded(R"({"a":")" + std::string(500, '[') + R"("})")["a"], std::string(500, '['));
}
