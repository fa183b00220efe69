/*
 * Lays out a fixed-height row of toolbar items around a separator that follows the sidebar's
 * width, and paints the lines between toolbar, sidebar and pane. Entries keep the order in which
 * they were added; one without a widget takes no width and just marks a place. Adding an entry or
 * resizing the strip runs relayout(), which works out all positions anew and stores the
 * separator's x for paintEvent().
 */
#include "app/shell/toolbar_strip.h"

#include "app/shell/pi_doc_toolbar_controller.h"
#include "foundation/main_queue.h"

#include <QPainter>
#include <algorithm>

namespace cw {

namespace {

bool isSpace(const QString& identifier) {
    return identifier == QLatin1String(PIDocToolbarController::kFlexibleSpaceItem);
}

bool isSeparator(const QString& identifier) {
    return identifier == QLatin1String(PIDocToolbarController::kSidebarTrackingSeparatorItem);
}

// What the item asks for, within the limits it sets.
QSize itemSize(const QWidget& item) {
    // The maximum is applied last, so it wins over a larger hint or minimum.
    return item.sizeHint().expandedTo(item.minimumSize()).boundedTo(item.maximumSize());
}

} // namespace

ToolbarStrip::ToolbarStrip(std::function<int(const QWidget& strip)> sidebarWidth, QWidget* parent)
    : QWidget(parent), m_sidebarWidth(std::move(sidebarWidth)) {
    OV_ASSERT_MAIN_THREAD();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

void ToolbarStrip::addEntry(const QString& identifier, QWidget* item) {
    OV_ASSERT_MAIN_THREAD();
    // The strip becomes the item's parent and so its owner. Reparenting also hides a widget, which
    // is why relayout() calls show() on each one it places.
    if (item)
        item->setParent(this);
    m_entries.push_back({identifier, item});
    relayout();
}

std::vector<QString> ToolbarStrip::identifiers() const {
    OV_ASSERT_MAIN_THREAD();
    std::vector<QString> identifiers;
    for (const Entry& entry : m_entries)
        identifiers.push_back(entry.identifier);
    return identifiers;
}

std::vector<QWidget*> ToolbarStrip::items() const {
    OV_ASSERT_MAIN_THREAD();
    std::vector<QWidget*> items;
    for (const Entry& entry : m_entries) {
        if (entry.item)
            items.push_back(entry.item);
    }
    return items;
}

QSize ToolbarStrip::sizeHint() const {
    OV_ASSERT_MAIN_THREAD();
    int width = 0;
    for (QWidget* item : items())
        width += itemSize(*item).width() + kItemGap;
    // One gap per item plus one more: items 30 and 50 wide ask for 80 and three gaps. The
    // sidebar's width is not counted.
    return {width + kItemGap, kHeight};
}

void ToolbarStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ToolbarStrip::relayout() {
    OV_ASSERT_MAIN_THREAD();
    const auto place = [this](QWidget* item, int x) {
        const QSize size = itemSize(*item);
        item->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        item->show();
    };
    const auto separator = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        return isSeparator(entry.identifier);
    });
    // -1 means there is no separator; otherwise x is kept inside the strip, even when the sidebar
    // is wider than it.
    m_separatorX =
        separator == m_entries.end() ? -1 : std::clamp(m_sidebarWidth(*this), 0, width());

    // Before the separator: against the sidebar's right edge.
    int right = std::max(m_separatorX, 0) - kItemGap;
    // Walks left from the separator. With a gap of 8, a sidebar of 200 and an item 30 wide, the
    // item lands at x 162 and the next one must end at 154. Without a separator this covers the
    // whole row, and the passes below place every item again.
    for (auto entry = std::make_reverse_iterator(separator); entry != m_entries.rend(); ++entry) {
        if (!entry->item)
            continue;
        right -= itemSize(*entry->item).width();
        place(entry->item, right);
        right -= kItemGap;
    }

    // After it: items up to the first flexible space from the left, the rest from the right end,
    // and the centred item in the middle of the row as far as its neighbours allow.
    const auto rest = separator == m_entries.end() ? m_entries.begin() : separator + 1;
    const auto centred = std::find_if(rest, m_entries.end(), [this](const Entry& entry) {
        return entry.identifier == m_centered && entry.item;
    });
    // A centred item takes the place of the flexible space as the dividing point. With neither,
    // split is the end and everything is packed from the left.
    const auto split = centred != m_entries.end()
                           ? centred
                           : std::find_if(rest, m_entries.end(), [](const Entry& entry) {
                                 return isSpace(entry.identifier);
                             });
    int left = std::max(m_separatorX, 0) + kItemGap;
    for (auto entry = rest; entry != split; ++entry) {
        if (!entry->item)
            continue;
        place(entry->item, left);
        left += itemSize(*entry->item).width() + kItemGap;
    }
    right = width() - kItemGap;
    // Runs backwards so that the last entry ends up rightmost. It reaches split itself, so the
    // centred item has to be skipped here.
    for (auto entry = m_entries.end(); entry != split;) {
        --entry;
        if (!entry->item || entry == centred)
            continue;
        right -= itemSize(*entry->item).width();
        place(entry->item, right);
        right -= kItemGap;
    }
    if (centred != m_entries.end()) {
        const int itemWidth = itemSize(*centred->item).width();
        const int wanted = (width() - itemWidth) / 2;
        // In a strip 600 wide, an item of 100 wants x 250. If the right-hand items leave off at
        // 330 it moves to 230, but never further left than the left-hand items allow, even if it
        // then overlaps on the right.
        place(centred->item, std::max(left, std::min(wanted, right - itemWidth)));
    }
    // The separator may have moved without a change of size, so the lines need painting again.
    update();
}

void ToolbarStrip::paintEvent(QPaintEvent*) {
    // The sidebar's divider goes on through the toolbar, and a line parts the toolbar from the
    // pane beside the sidebar.
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    // Without a separator, or with a sidebar of width 0, no vertical line is drawn and the bottom
    // line spans the whole strip.
    const int separator = std::max(m_separatorX, 0);
    if (separator > 0)
        painter.fillRect(QRect(separator, 0, 1, height()), line);
    painter.fillRect(QRect(separator, height() - 1, width() - separator, 1), line);
}

} // namespace cw
