// The shell-script highlighter: an ordered table of regular expressions, each with a colour
// role, applied line by line; later entries overwrite earlier ones where matches overlap. A
// here-document is coloured from its operator to the line holding its closing word (after tabs
// for "<<-"); one without a closing line runs to the end of the text, and a block's state says
// which here-document is open at its end.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/script-editor/syntax_highlighter.h"

namespace ov {

class BashSyntaxHighlighter : public SyntaxHighlighter {
    Q_OBJECT

public:
    explicit BashSyntaxHighlighter(QObject* parent = nullptr);

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace ov
