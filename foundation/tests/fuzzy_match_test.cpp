/*
 * Checks a search that wants the pattern's characters in the text in the same order, with gaps
 * allowed between them. Comparison goes by whole characters, so the two spellings of an accented
 * letter match each other while the bare letter matches neither.
 */
#include "foundation/fuzzy_match.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FuzzyMatch, FindsThePatternsCharactersInOrder) {
    const std::string eAcute = "\xC3\xA9";      // precomposed
    const std::string eCombining = "e\xCC\x81"; // e + combining acute
    struct Case {
        std::string pattern;
        std::string text;
        bool caseInsensitive;
        bool expected;
    };
    // The empty pattern matches even empty text. "aa" fails on "a" because one character of the
    // text cannot serve twice, and "acb" fails on "abc" because no b follows the c.
    const Case cases[] = {
        {"", "anything", false, true},
        {"", "", false, true},
        {"a", "", false, false},
        {"abc", "aXbXc", false, true},
        {"acb", "abc", false, false},
        {"aa", "a", false, false},
        {"AB", "xaxb", false, false},
        {"AB", "xaxb", true, true},
        {eAcute, "caf" + eCombining, false, true},
        {eCombining, "caf" + eAcute, false, true},
        {"e", "caf" + eAcute, false, false}, // the accent belongs to the character
        {"E", "caf" + eAcute, true, false},
        {"\xC3\x89", "caf" + eAcute, true, true}, // capital É, case-insensitive
        {"pkg", "Package Builder", true, true},
        {"pkg", "Package Builder", false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ov::fuzzyMatch(cases[i].pattern, cases[i].text, cases[i].caseInsensitive),
                  cases[i].expected)
            << "case " << i << ": " << cases[i].pattern << " in " << cases[i].text;
}

} // namespace
