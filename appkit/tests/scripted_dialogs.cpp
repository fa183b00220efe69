/*
 * Answers dialogs from a queue instead of showing them. Each request is first recorded, then takes
 * the front answer through next(), and its completion runs last, so a completion that opens
 * another dialog finds the record and the queue already up to date. Plain alerts go through the
 * suppressible form and leave one record, not two.
 */
#include "appkit/tests/scripted_dialogs.h"

namespace ov {

template <class T> bool ScriptedDialogs::next(const QString& what, T& answer) {
    // The emptiness test must come first, since front() needs an element. An answer of the wrong
    // kind is not removed: it stays in front for a later dialog of its kind and blocks the others
    // until then.
    if (m_answers.empty() || !std::holds_alternative<T>(m_answers.front())) {
        m_unexpected.push_back(what);
        return false;
    }
    answer = std::get<T>(m_answers.front());
    m_answers.pop_front();
    return true;
}

void ScriptedDialogs::runOpenPanel(QWidget* parent, const OpenPanelOptions& options,
                                   PathsCompletion completion) {
    m_asked.push_back(
        {Asked::Kind::openPanel, options.title, {}, {}, parent != nullptr, options, parent, {}});
    // If next() fails, this default stays as it is, and its empty path list reports a cancel.
    OpenAnswer answer;
    next(QStringLiteral("open panel ") + options.title, answer);
    completion(answer.paths);
}

void ScriptedDialogs::runSavePanel(QWidget* parent, const SavePanelOptions& options,
                                   PathCompletion completion) {
    m_asked.push_back(
        {Asked::Kind::savePanel, options.title, {}, {}, parent != nullptr, {}, parent, {}});
    SaveAnswer answer;
    next(QStringLiteral("save panel ") + options.title, answer);
    completion(answer.path);
}

void ScriptedDialogs::runAlert(QWidget* parent, const Alert& alert, AlertCompletion completion) {
    runSuppressibleAlert(parent, alert, [completion = std::move(completion)](int button, bool) {
        completion(button);
    });
}

void ScriptedDialogs::runSuppressibleAlert(QWidget* parent, const Alert& alert,
                                           SuppressibleAlertCompletion completion) {
    // The button list is never empty after this, so the last-button fallback below always has a
    // valid index.
    const QStringList buttons =
        alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    m_asked.push_back({Asked::Kind::alert,
                       alert.text,
                       alert.informativeText,
                       buttons,
                       parent != nullptr,
                       {},
                       parent,
                       alert.suppressionButtonTitle});
    AlertAnswer answer;
    const bool answered = next(QStringLiteral("alert ") + alert.text, answer);
    int index = answered ? static_cast<int>(buttons.indexOf(answer.button)) : -1;
    if (answered && index < 0)
        m_unexpected.push_back(QStringLiteral("no button ") + answer.button);
    // Reached with no answer or an unknown title: for Delete and Cancel the index becomes 2 - 1 =
    // 1, Cancel.
    if (index < 0)
        index = static_cast<int>(buttons.size()) - 1;
    if (answer.suppress && alert.suppressionButtonTitle.isEmpty())
        m_unexpected.push_back(QStringLiteral("no suppression box on ") + alert.text);
    completion(index, answer.suppress && !alert.suppressionButtonTitle.isEmpty());
}

} // namespace ov
