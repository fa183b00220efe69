// The row of a document toolbar's items: lays them out as a desktop toolbar with flexible spaces
// and a separator that tracks the sidebar would. Items before the separator end at the sidebar's
// right edge; the centred item sits in the middle of the whole row when the items around it
// leave room, otherwise as near to it as they allow; the remaining flexible spaces share what is
// left.
//
// Thread rules: GUI thread only (the public members assert it in debug builds).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace cw {

class ToolbarStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kItemGap = 6;

    // `sidebarWidth` tells where the separator stands (the sidebar's right edge).
    explicit ToolbarStrip(std::function<int(const QWidget& strip)> sidebarWidth,
                          QWidget* parent = nullptr);

    // Appends an entry: an item widget (the strip takes it) or null for a flexible space or the
    // sidebar-tracking separator, named by `identifier`.
    void addEntry(const QString& identifier, QWidget* item);
    void setCenteredItemIdentifier(const QString& identifier) { m_centered = identifier; }

    [[nodiscard]] std::vector<QString> identifiers() const;
    // The item widgets in order (spaces and the separator have none).
    [[nodiscard]] std::vector<QWidget*> items() const;

    [[nodiscard]] QSize sizeHint() const override;
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        QString identifier;
        QPointer<QWidget> item;
    };
    std::function<int(const QWidget& strip)> m_sidebarWidth;
    std::vector<Entry> m_entries;
    QString m_centered;
    int m_separatorX = -1;
};

} // namespace cw
