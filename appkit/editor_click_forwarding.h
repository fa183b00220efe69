// Lets a click on a row of an item view that shows a live editor on one row only reach the
// editor that opens there: the press opens the row's editor (through `openEditor`) and goes, with
// its release, to the editor's widget under the pointer, so the first click already lands in a
// field or on a button.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace ov {

class EditorClickForwarding : public QObject {
public:
    // Watches the viewport of `view` (and lives as long as it). `openEditor` answers the editor
    // it opened on the pressed index, or null to leave the press to the view (a row without an
    // editor, or the row whose editor is already open).
    EditorClickForwarding(QAbstractItemView& view,
                          std::function<QWidget*(const QModelIndex&)> openEditor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& m_view;
    std::function<QWidget*(const QModelIndex&)> m_openEditor;
    // The widget of a newly opened editor that a press went to; it gets the release too.
    QPointer<QWidget> m_clickTarget;
};

} // namespace ov
