/*
 * Holds the indented JSON writer to the output of the JSON library's dump with an indent of two.
 * One helper compares both the returned string and the streamed pieces with dump, and the fixed
 * values and the random trees go through it. The other tests cover what that comparison leaves
 * out: the error for text that is not UTF-8, the size of the streamed pieces, and a project file
 * on disk that must come back unchanged.
 */
#include "foundation/json_text.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;

// The text must be dump(2)'s, byte for byte: documents written before stay unchanged on save.
// Streamed, its pieces put together are the same text.
void expectSameAsDump(const json& value, const std::string& what) {
    const std::string dumped = value.dump(2);
    EXPECT_EQ(ov::indentedJsonText(value), dumped) << what;
    std::string streamed;
    ov::writeIndentedJsonText(value, [&streamed](std::string_view piece) {
        // An empty piece would leave the joined text unchanged, so the comparison below could not
        // notice it.
        EXPECT_FALSE(piece.empty());
        streamed += piece;
    });
    EXPECT_EQ(streamed, dumped) << what << ", streamed";
}

TEST(IndentedJsonText, IsDumpsTextForEveryKindOfValue) {
    // Holds the 32 control characters from 0x00 to 0x1F. The leading zero byte is an ordinary
    // character to push_back, so the string does not end there.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(static_cast<char>(c));
    // The numeric rows hold both ends of the signed 64-bit range, the top of the unsigned one, a
    // negative zero whose sign must survive, and floats large and small enough to need an
    // exponent.
    const struct {
        const char* what;
        json value;
    } cases[] = {
        {"empty object", json::object()},
        {"empty array", json::array()},
        {"scalars", json{{"b", true}, {"f", false}, {"n", nullptr}}},
        {"integers", json::array({0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::uint64_t>::max()})},
        {"floats", json::array({0.1, -0.0, 1.0, 1e300, -2.5e-7, 3.0e20})},
        {"nested and empty members", json{{"z", json::array({json::object(), json::array(),
                                                             json::array({1, json{{"k", "v"}}})})},
                                          {"a", json{{"inner", json::object()}}}}},
        {"escapes", json::array({"quote \" backslash \\ slash / delete \x7f", controls})},
        {"UTF-8", json{{"clé", "naïve — 日本語 🎁"}, {"plain", "payload/Hello.app"}}},
        {"keys that need escaping", json{{"a\"b", 1}, {"tab\there", 2}, {"", 3}}},
    };
    for (const auto& c : cases)
        expectSameAsDump(c.value, c.what);
}

TEST(IndentedJsonText, RefusesTextThatIsNotUTF8AsDumpDoes) {
    // In turn: a byte that UTF-8 never uses, a three-byte character cut after its second byte, and
    // a slash spelled in two bytes although one is enough.
    for (const std::string& bad :
         {std::string("abc\xff"), std::string("cut \xe6\x97"), std::string("\xc0\xaf overlong")}) {
        const json value{{"name", json::array({"fine", bad})}};
        std::string dumpError;
        try {
            (void)value.dump(2);
        } catch (const json::type_error& error) {
            dumpError = error.what();
        }
        // Without a message from dump there would be nothing to compare with, so the test stops
        // here if dump accepts the text.
        ASSERT_FALSE(dumpError.empty());
        try {
            (void)ov::indentedJsonText(value);
            ADD_FAILURE() << "no error for " << dumpError;
        } catch (const json::type_error& error) {
            // The whole message has to agree, not only the exception type. The string on the right
            // makes this a comparison of contents, not of pointers.
            EXPECT_EQ(error.what(), dumpError);
        }
    }
}

// Random trees of every kind, with strings drawn from bytes that need escaping and from UTF-8.
json randomValue(std::mt19937& random, int depth) {
    static const std::string pieces[] = {"a",    "Z", "/", " ", "\"",   "\\", "\n", "\x01",
                                         "\x1f", "é", "€", "😀", "\x7f", "9",  "_"};
    const auto text = [&random] {
        std::string made;
        for (int n = std::uniform_int_distribution(0, 8)(random); n > 0; --n)
            made += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) -
                                                                             1)(random)];
        return made;
    };
    // Cases 5 and 6 nest further and are drawn only up to depth 3. From depth 4 on the range ends
    // at 4, so only scalars come out and the recursion ends.
    switch (std::uniform_int_distribution(0, depth > 3 ? 4 : 6)(random)) {
    case 0:
        return text();
    case 1:
        return std::uniform_int_distribution<std::int64_t>(-1000000, 1000000)(random);
    case 2:
        return std::uniform_real_distribution(-1e6, 1e6)(random);
    case 3:
        return std::uniform_int_distribution(0, 1)(random) == 1;
    case 4:
        return nullptr;
    case 5: {
        json object = json::object();
        // Up to four members: a key drawn twice overwrites the earlier one, so the object can end
        // up smaller than n. Keys use the same pieces as values and may be empty or need escaping.
        for (int n = std::uniform_int_distribution(0, 4)(random); n > 0; --n)
            object[text()] = randomValue(random, depth + 1);
        return object;
    }
    default: {
        json array = json::array();
        for (int n = std::uniform_int_distribution(0, 4)(random); n > 0; --n)
            array.push_back(randomValue(random, depth + 1));
        return array;
    }
    }
}

TEST(IndentedJsonText, IsDumpsTextForRandomTrees) {
    // The fixed seed gives the same trees on each run with the same standard library, so the round
    // number in a failure message is enough to find the tree again.
    std::mt19937 random(20261218);
    for (int round = 0; round < 500; ++round)
        expectSameAsDump(randomValue(random, 0), "round " + std::to_string(round));
}

// A text of megabytes comes in pieces of bounded size, never whole.
TEST(IndentedJsonText, ALargeTextIsStreamedInBoundedPieces) {
    // Each entry takes roughly 146 bytes once indented, so 40000 of them make more than five
    // million bytes, far beyond the limit for a single piece.
    json files = json::array();
    for (int i = 0; i < 40000; ++i)
        files.push_back(
            json{{"uid", "f" + std::to_string(i)},
                 {"source", json{{"relativeFilePath", "payload/file" + std::to_string(i)}}}});
    const json value{{"installer", json{{"components", json::array({json{{"files", files}}})}}}};
    std::vector<std::size_t> pieces;
    std::string streamed;
    ov::writeIndentedJsonText(value, [&](std::string_view piece) {
        pieces.push_back(piece.size());
        streamed += piece;
    });
    EXPECT_EQ(streamed, value.dump(2));
    // The upper bound on the largest piece is the real promise; this count shows that the text did
    // not arrive in a few big parts.
    EXPECT_GT(pieces.size(), 4u) << streamed.size() << " bytes";
    EXPECT_LT(*std::max_element(pieces.begin(), pieces.end()), std::size_t{512 * 1024});
}

TEST(IndentedJsonText, IsTheBundledProjectsOwnText) {
    std::ifstream file(std::string(CW_SOURCE_DIR) + "/examples/Hello/Hello.cratewright");
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    // The writer ends without a line break, so the one that closes the file is added here. The
    // parser sorts object keys, so the bundled file has to keep its keys sorted and its indent at
    // two spaces for this to hold.
    EXPECT_EQ(ov::indentedJsonText(json::parse(text.str())) + "\n", text.str());
}

} // namespace
