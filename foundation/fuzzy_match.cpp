/*
 * Tests for a subsequence of user-perceived characters. Both strings are cut up by characters(),
 * then fuzzyMatch() walks the text once, moving a single position forward for each pattern
 * character.
 */
#include "foundation/fuzzy_match.h"

#include "foundation/unicode_text.h"

#include <memory>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace ov {

namespace {

// The text's user-perceived characters, each in decomposed form so that canonically equivalent
// characters compare equal.
std::vector<icu::UnicodeString> characters(const std::string& utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The normalizer is a shared instance owned by ICU and must not be deleted, unlike the break
    // iterator.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::vector<icu::UnicodeString> result;
    // One check covers both calls, since ICU functions do nothing once the status holds a failure;
    // it has to come before the iterator is used.
    if (U_FAILURE(status))
        return result;
    // The iterator keeps a reference to the string, so `text` must stay alive and unchanged during
    // the loop.
    breaks->setText(text);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        icu::UnicodeString character;
        text.extractBetween(start, end, character);
        result.push_back(nfd->normalize(character, status));
    }
    return result;
}

} // namespace

bool fuzzyMatch(std::string_view pattern, std::string_view text, bool caseInsensitive) {
    std::string decomposedText = decomposedCanonically(text);
    std::string patternText(pattern);
    if (caseInsensitive) {
        decomposedText = lowercased(decomposedText);
        patternText = lowercased(patternText);
    }
    const std::vector<icu::UnicodeString> textCharacters = characters(decomposedText);
    size_t position = 0;
    for (const icu::UnicodeString& wanted : characters(patternText)) {
        // Taking the earliest match leaves the most text for the rest, so no backtracking is
        // needed: "ac" in "abca" takes positions 0 and 2.
        while (position < textCharacters.size() && textCharacters[position] != wanted)
            ++position;
        if (position == textCharacters.size())
            return false;
        // Steps past the used character, so that "aa" needs two of them and does not match "ba".
        ++position;
    }
    return true;
}

} // namespace ov
