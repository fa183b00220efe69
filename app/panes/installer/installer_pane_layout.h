// The look the installer panes share: a scrolling column with their margins, the space between
// groups, and a group made of a bold title over a form of labelled rows.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include <QString>
#include <vector>

class QFormLayout;
class QLabel;
class QScrollArea;
class QWidget;
class QVBoxLayout;

namespace cw {

inline constexpr int kPaneMargin = 20;
inline constexpr int kGroupSpacing = 18;

struct ScrollingContent {
    QScrollArea* scrollArea = nullptr;
    QWidget* content = nullptr;
    // The content's column, with the pane's margins.
    QVBoxLayout* stack = nullptr;
};
// Fills `pane` with a frameless scroll area around a content widget; `spacing` is the column's.
ScrollingContent addScrollingContent(QWidget& pane, int spacing);

// Adds the group's title and an empty form to `stack`; returns the form.
QFormLayout* addFormGroup(QVBoxLayout& stack, const QString& title);
// Gives the label column of every form the width of the widest label, so the groups' fields
// line up; call once the rows are in.
void alignFormLabels(const std::vector<QFormLayout*>& forms);
// A bold group title.
[[nodiscard]] QLabel* makeGroupTitle(const QString& title);

} // namespace cw
