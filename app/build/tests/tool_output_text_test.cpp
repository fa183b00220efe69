#include "app/build/tool_output_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cw {
namespace {

TEST(ToolOutputText, FindsACharacterThatTheDataEndsInside) {
    struct Case {
        std::string bytes;
        std::size_t tail;
    };
    const std::vector<Case> cases = {
        {"abc", 0},
        {"ab\xC3", 1},
        {"ab\xE2\x82", 2},
        {"ab\xF0\x9F\x93", 3},
        {"ab\xF0\x9F\x93\xA6", 0}, // complete
        {"ab\xFF", 0},             // not a beginning at all
        {"ab\xE0\x80", 0},         // malformed beginning
        {"\xC3\xA9", 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(incompleteUtf8Tail(cases[i].bytes), cases[i].tail) << "case " << i;
    }
}

TEST(ToolOutputText, DecodesWhatIsNotUtf8AsMacOSRoman) {
    EXPECT_EQ(decodeToolOutput("caf\xC3\xA9"), "caf\xC3\xA9");
    // 0x8E is é, 0xA5 the bullet, 0xF0 the Apple logo of the private use area, 0xFF the caron.
    EXPECT_EQ(decodeToolOutput("caf\x8E \xA5 \xF0 \xFF"),
              "caf\xC3\xA9 \xE2\x80\xA2 \xEF\xA3\xBF \xCB\x87");
    EXPECT_EQ(decodeMacOSRoman("\x80\xCA"), "\xC3\x84\xC2\xA0");
}

} // namespace
} // namespace cw
