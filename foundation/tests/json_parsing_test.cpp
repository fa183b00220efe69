#include "foundation/json_parsing.h"

#include <gtest/gtest.h>

namespace {

// `levels` arrays or objects within each other around a number.
std::string nested(int levels, bool objects) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += objects ? "{\"k\":" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST(JsonParsing, RefusesNestingBeyondTheLimitAtAnyDepth) {
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"1", true},
        {nested(ov::kJsonNestingLimit, false), true},
        {nested(ov::kJsonNestingLimit, true), true},
        {nested(ov::kJsonNestingLimit + 1, false), false},
        {nested(ov::kJsonNestingLimit + 1, true), false},
        // A hostile feed item: deep enough to exhaust the stack of anything that recurses.
        {"{\"t\":[{\"x\":" + nested(100000, false) + "}]}", false},
        // Deep, but not complete JSON: the depth is what is reported, before the end is seen.
        {std::string(100000, '['), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const nlohmann::json value = ov::parseJsonOrDiscarded(c.text);
        EXPECT_EQ(!value.is_discarded(), c.accepted) << "case " << i;
        if (c.accepted) {
            EXPECT_EQ(ov::parseJson(c.text).dump(), nlohmann::json::parse(c.text).dump())
                << "case " << i;
            continue;
        }
        try {
            (void)ov::parseJson(c.text);
            ADD_FAILURE() << "case " << i << " was accepted";
        } catch (const ov::JsonNestingError& error) {
            EXPECT_EQ(error.failureReason(), "The JSON text nests deeper than 256 levels.");
        }
    }
}

TEST(JsonParsing, TextThatIsNoJsonFailsAsTheParserSays) {
    for (const char* text : {"", "{", "[1,]", "\"open", "{\"a\" 1}"}) {
        EXPECT_TRUE(ov::parseJsonOrDiscarded(text).is_discarded()) << text;
        EXPECT_THROW((void)ov::parseJson(text), nlohmann::json::parse_error) << text;
    }
}

} // namespace
