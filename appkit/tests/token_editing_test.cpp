/*
 * Checks the token field's text model and the property bag of OVCToken. Most tests are tables
 * whose rows carry a name that is printed on failure. The first two follow the caret in opposite
 * directions, from field text to editing string and from tokenized items back to the field. The
 * third feeds the tokenizer good and bad reports and checks that the items still add up to the
 * whole text.
 */
#include "appkit/ovc_token.h"
#include "appkit/token_editing.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

const QString T = QString(kTokenCharacter);

TEST(TokenEditing, EditingStringAndCaret) {
    struct Case {
        const char* name;
        QString field;
        std::map<qsizetype, QString> tokens; // position → editing text
        qsizetype caret;
        QString text;
        qsizetype expectedCaret;
    };
    // In the second row caret 9 lies past the eight-character field, so it is clamped to 8 and
    // then moves by the two extra characters of "cde", to 10.
    const Case cases[] = {
        {"plain text", "abc", {}, 2, "abc", 2},
        {"typing after a token", "ab " + T + " fgh", {{3, "cde"}}, 9, "ab cde fgh", 10},
        {"token after the caret does not move it", "a" + T, {{1, "xyz"}}, 1, "axyz", 1},
        {"fourteen characters before the caret",
         T + "x",
         {{0, "fourteen-chars"}},
         1,
         "fourteen-charsx",
         14},
        {"stray object character is dropped", "a" + T + "b", {}, 3, "ab", 2},
        {"caret past the end is clamped", "ab", {}, 7, "ab", 2},
    };
    for (const Case& c : cases) {
        const EditingString result = editingStringOf(
            c.field,
            [&](qsizetype position) -> std::optional<QString> {
                const auto found = c.tokens.find(position);
                // A position without an entry makes the object character there a stray one.
                if (found == c.tokens.end())
                    return std::nullopt;
                return found->second;
            },
            c.caret);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.caret, c.expectedCaret) << c.name;
    }
}

TEST(TokenEditing, CaretAfterRebuild) {
    const auto token = [](qsizetype start, qsizetype length) {
        TokenFieldItem item = TokenFieldItem::token(QVariant(1));
        item.start = start;
        item.length = length;
        return item;
    };
    struct Case {
        const char* name;
        std::vector<TokenFieldItem> items;
        qsizetype editingCaret;
        qsizetype expected;
    };
    // In the second row each three-character token before caret 10 takes off 2, which leaves 6. In
    // the third, the token at 2 holds caret 4, so the caret lands at 3.
    const Case cases[] = {
        {"a 14-character token before the caret lowers it by 13", {token(0, 14)}, 15, 2},
        {"typing completes a token: caret just behind it", {token(3, 3), token(7, 3)}, 10, 6},
        {"caret inside a token moves behind it", {token(2, 6)}, 4, 3},
        {"tokens after the caret change nothing", {token(5, 4)}, 3, 3},
        {"no tokens", {TokenFieldItem::typed("abc")}, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caretAfterRebuild(c.items, c.editingCaret), c.expected) << c.name;
}

TEST(TokenEditing, TokenizerReportsAreCheckedAgainstTheText) {
    const QString text = "ab cde fg";
    // The represented object is acceptable in every report, so the ranges alone decide what is
    // kept.
    const auto tokensOf = [&](std::vector<std::pair<qsizetype, qsizetype>> ranges) {
        return tokenizeEditingString(text, [&](const QString&, const FoundToken& found) {
            for (const auto& [start, length] : ranges)
                found(QVariant(42), start, length);
        });
    };
    // Well-formed: typed text between and after the token.
    std::vector<TokenFieldItem> items = tokensOf({{3, 3}});
    // A wrong count must end the test here, as the next lines index three items.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "ab ");
    EXPECT_TRUE(items[1].isToken);
    EXPECT_EQ(items[1].start, 3);
    EXPECT_EQ(items[2].text, " fg");

    struct Case {
        const char* name;
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        std::size_t tokens;
    };
    // The text has nine characters, so {7, 5} would end at 12. A first token {3, 3} ends at 6 and
    // rules out a start at 4.
    const Case cases[] = {
        {"past the end", {{7, 5}}, 0},
        {"negative start", {{-2, 3}}, 0},
        {"empty", {{3, 0}}, 0},
        {"overlapping the previous token", {{3, 3}, {4, 3}}, 1},
        {"out of order", {{7, 2}, {0, 2}}, 1},
        {"huge length", {{1, std::numeric_limits<qsizetype>::max()}}, 0},
    };
    for (const Case& c : cases) {
        items = tokensOf(c.ranges);
        std::size_t tokens = 0;
        // Tokens add their range of the text and typed items their own text, so a gap, repeat or
        // swap shows up as a difference.
        QString joined;
        for (const TokenFieldItem& item : items) {
            tokens += item.isToken ? 1 : 0;
            joined += item.isToken ? text.mid(item.start, item.length) : item.text;
        }
        EXPECT_EQ(tokens, c.tokens) << c.name;
        EXPECT_EQ(joined, text) << c.name << ": no text is lost";
    }

    // Text objects and null objects are no tokens.
    items = tokenizeEditingString(text, [](const QString&, const FoundToken& found) {
        // Both ranges fit the text, so only the objects can cause the refusal.
        found(QVariant(QString("cde")), 3, 3);
        found(QVariant(), 7, 2);
    });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].isToken);
    // An empty string gives no items, not one empty typed item.
    EXPECT_TRUE(tokenizeEditingString("", nullptr).empty());
}

TEST(OVCToken, PropertyBag) {
    OVCToken token = OVCToken::withProperties({{"editingString", "alpha"}, {"tag", 7}});
    EXPECT_EQ(token.editingString(), "alpha");
    EXPECT_EQ(token.value("tag"), QVariant(7));
    EXPECT_FALSE(token.value("colour").isValid());
    token.setValue("colour", QString("red"));
    EXPECT_EQ(token.value("colour").toString(), "red");
    // Storing an invalid QVariant makes the key read as unset again.
    token.setValue("colour", QVariant());
    EXPECT_FALSE(token.value("colour").isValid());
    EXPECT_NE(token.description().find(": {alpha : }"), std::string::npos) << token.description();
}

} // namespace
} // namespace ov
