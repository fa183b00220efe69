#include "app/build/tool_output_text.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(ToolOutputText, DecodesWhatIsNotUtf8AsMacOSRoman) {
    EXPECT_EQ(decodeToolOutput("caf\xC3\xA9"), "caf\xC3\xA9");
    // 0x8E is é, 0xA5 the bullet, 0xF0 the Apple logo of the private use area, 0xFF the caron.
    EXPECT_EQ(decodeToolOutput("caf\x8E \xA5 \xF0 \xFF"),
              "caf\xC3\xA9 \xE2\x80\xA2 \xEF\xA3\xBF \xCB\x87");
}

} // namespace
} // namespace cw
