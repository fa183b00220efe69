/*
 * Converts between a token field's text, where a token is one character, and its editing string,
 * where it is spelled out. editingStringOf expands the tokens, tokenizeEditingString cuts the
 * result into items, and caretAfterRebuild maps the caret back to the one-character form. The
 * functions share no state, but the last relies on items in ascending order, as the second
 * produces them.
 */
#include "appkit/token_editing.h"

#include <QDebug>

namespace ov {

EditingString
editingStringOf(const QString& fieldText,
                const std::function<std::optional<QString>(qsizetype position)>& tokenEditingText,
                qsizetype caret) {
    if (caret > fieldText.size()) {
        qWarning("Token field: caret %lld past the end of the text (%lld)",
                 static_cast<long long>(caret), static_cast<long long>(fieldText.size()));
        caret = fieldText.size();
    }
    EditingString result;
    // Adjusted separately, because the loop compares field positions with the original caret.
    result.caret = caret;
    for (qsizetype i = 0; i < fieldText.size(); ++i) {
        const QChar unit = fieldText.at(i);
        if (unit != kTokenCharacter) {
            result.text.append(unit);
            continue;
        }
        const std::optional<QString> editing = tokenEditingText(i);
        if (!editing) {
            // A stray object character stands for nothing.
            if (i < caret)
                --result.caret;
            continue;
        }
        result.text.append(*editing);
        if (i < caret)
            result.caret += editing->size() - 1;
    }
    // A negative caret passes through the loop unchanged and becomes 0 here.
    result.caret = std::clamp<qsizetype>(result.caret, 0, result.text.size());
    return result;
}

std::vector<TokenFieldItem> tokenizeEditingString(const QString& editingString,
                                                  const Tokenizer& tokenizer) {
    std::vector<TokenFieldItem> items;
    if (editingString.isEmpty())
        return items;
    qsizetype lastEnd = 0;
    // Adjacent tokens leave no gap and so get no empty typed item between them.
    const auto typedUpTo = [&](qsizetype end) {
        if (end <= lastEnd)
            return;
        TokenFieldItem item = TokenFieldItem::typed(editingString.mid(lastEnd, end - lastEnd));
        item.start = lastEnd;
        item.length = end - lastEnd;
        items.push_back(std::move(item));
    };
    if (tokenizer) {
        // The callback refers to this function's locals, so a tokenizer must not keep it after
        // returning.
        tokenizer(editingString, [&](const QVariant& object, qsizetype start, qsizetype length) {
            // Subtracting a length known to be positive cannot overflow, whereas start + length
            // could.
            const bool fits =
                length > 0 && start >= lastEnd && start <= editingString.size() - length;
            const bool isObject = object.isValid() && !object.isNull() &&
                                  object.metaType() != QMetaType::fromType<QString>();
            if (!fits || !isObject) {
                qWarning("Token field: the tokenizer reported a token that does not fit the "
                         "text (%lld, %lld of %lld characters); it is ignored",
                         static_cast<long long>(start), static_cast<long long>(length),
                         static_cast<long long>(editingString.size()));
                return;
            }
            typedUpTo(start);
            TokenFieldItem item = TokenFieldItem::token(object);
            item.start = start;
            item.length = length;
            items.push_back(std::move(item));
            // Moves only for accepted tokens, so the text of a refused report ends up in a typed
            // item.
            lastEnd = start + length;
        });
    }
    typedUpTo(editingString.size());
    return items;
}

qsizetype caretAfterRebuild(const std::vector<TokenFieldItem>& items, qsizetype editingCaret) {
    qsizetype caret = editingCaret;
    for (const TokenFieldItem& item : items) {
        if (!item.isToken)
            continue;
        if (item.start >= editingCaret)
            break;
        if (item.start + item.length <= editingCaret) {
            caret -= item.length - 1;
            continue;
        }
        // Replaces the rest of the token's text by its one character: start 2 and caret 4 give 4 +
        // 2 - 4 + 1 = 3.
        caret += item.start - editingCaret + 1;
        break;
    }
    return caret;
}

} // namespace ov
