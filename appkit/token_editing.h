// The text model of a token field as pure functions: the editing string of a field whose tokens
// are object characters (U+FFFC) and where its caret falls in it; the items a tokenizer reports
// for an editing string; and where the caret goes when the field is rebuilt from those items.
//
// Pure functions: any thread. Tokenizer reports that do not fit the text are dropped (see
// tokenizeEditingString); nothing throws.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace ov {

inline constexpr QChar kTokenCharacter = QChar::ObjectReplacementCharacter;

// One item of a field's value: typed text, or a token standing for a represented object.
struct TokenFieldItem {
    bool isToken = false;
    QString text;    // typed text
    QVariant object; // the represented object of a token
    // Where the item lies in the editing string it was read from.
    qsizetype start = 0;
    qsizetype length = 0;

    [[nodiscard]] static TokenFieldItem typed(QString text) {
        TokenFieldItem item;
        item.text = std::move(text);
        return item;
    }
    [[nodiscard]] static TokenFieldItem token(QVariant object) {
        TokenFieldItem item;
        item.isToken = true;
        item.object = std::move(object);
        return item;
    }
};

struct EditingString {
    QString text;
    qsizetype caret = 0;
};

// The field's text with every token character replaced by its token's editing text, and the
// caret moved by what the tokens before it grew. `tokenEditingText(position)` answers the
// editing text of the token at that position of the field text, or none when the object
// character there is no token (it is then dropped). A caret past the end counts as the end.
[[nodiscard]] EditingString
editingStringOf(const QString& fieldText,
                const std::function<std::optional<QString>(qsizetype position)>& tokenEditingText,
                qsizetype caret = 0);

using FoundToken = std::function<void(const QVariant& object, qsizetype start, qsizetype length)>;
using Tokenizer = std::function<void(const QString& editingString, const FoundToken& foundToken)>;

// The items of an editing string: the tokens the tokenizer reports, in order, with typed text
// between and after them. Reports that do not fit are dropped: an empty or negative length, a
// range that reaches past the end of the text, one that starts before the end of the previous
// token, and a null or text represented object. An empty string reaches no tokenizer; without
// one the whole string is typed text.
[[nodiscard]] std::vector<TokenFieldItem> tokenizeEditingString(const QString& editingString,
                                                                const Tokenizer& tokenizer);

// Where the caret goes when the field is rebuilt from `items`, given its place in the editing
// string: every token wholly before it lowers it by its editing length minus one; a token that
// holds it puts it just behind that token.
[[nodiscard]] qsizetype caretAfterRebuild(const std::vector<TokenFieldItem>& items,
                                          qsizetype editingCaret);

} // namespace ov
