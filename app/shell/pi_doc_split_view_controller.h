// The split view of a document window: items side by side with thin dividers. Only the first
// divider can be dragged; a second one (with three or more items) stays where the items' sizes
// put it.
//
// Thread rules: GUI thread only (the public members assert it in debug builds).
#pragma once

#include <QSplitter>

namespace cw {

class PIDocSplitViewController : public QSplitter {
    Q_OBJECT

public:
    explicit PIDocSplitViewController(QWidget* parent = nullptr);

    // Whether the user can drag divider `index` (0: the one after the first item).
    [[nodiscard]] bool isDividerDraggable(int index) const;

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace cw
