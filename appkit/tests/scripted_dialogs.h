// Dialogs for tests: each panel or alert takes the next scripted answer, in order, and records
// what was asked. The completion runs before the call returns.
//
// GUI thread only. A dialog asked for with no answer left (or an answer of the wrong kind)
// counts as cancelled (open/save) or as the last button (alert) and is recorded in
// unexpected(), so a test can fail on it; so does ticking the suppression box of an alert that has
// none.
#pragma once

#include "appkit/dialogs.h"

#include <deque>
#include <variant>
#include <vector>

namespace ov {

class ScriptedDialogs final : public Dialogs {
public:
    struct OpenAnswer {
        QStringList paths; // empty: cancel
    };
    struct SaveAnswer {
        std::optional<QString> path; // none: cancel
    };
    struct AlertAnswer {
        QString button;        // the title of the button to press
        bool suppress = false; // tick the alert's suppression check box first
    };
    using Answer = std::variant<OpenAnswer, SaveAnswer, AlertAnswer>;

    struct Asked {
        enum class Kind { openPanel, savePanel, alert } kind;
        QString text; // the alert's text, or the panel's title
        QString informativeText;
        QStringList buttons;
        bool sheet = false;
        OpenPanelOptions openOptions; // for an open panel
        QWidget* parent = nullptr;    // the window the dialog is a sheet on
        QString suppressionButtonTitle = {};
    };

    void answer(Answer answer) { m_answers.push_back(std::move(answer)); }
    [[nodiscard]] const std::vector<Asked>& asked() const { return m_asked; }
    [[nodiscard]] std::size_t answersLeft() const { return m_answers.size(); }
    [[nodiscard]] const std::vector<QString>& unexpected() const { return m_unexpected; }

    void runOpenPanel(QWidget* parent, const OpenPanelOptions& options,
                      PathsCompletion completion) override;
    void runSavePanel(QWidget* parent, const SavePanelOptions& options,
                      PathCompletion completion) override;
    void runAlert(QWidget* parent, const Alert& alert, AlertCompletion completion) override;
    void runSuppressibleAlert(QWidget* parent, const Alert& alert,
                              SuppressibleAlertCompletion completion) override;

private:
    template <class T> bool next(const QString& what, T& answer);

    std::deque<Answer> m_answers;
    std::vector<Asked> m_asked;
    std::vector<QString> m_unexpected;
};

} // namespace ov
