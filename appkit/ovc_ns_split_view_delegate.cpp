/*
 * Keeps size limits and collapsing rules for the panes of one splitter and shares out its space
 * when it is resized. setSplitView() ties the two together: it sizes the per-pane records,
 * installs an event filter and, for an OVCNSSplitView, registers itself as the delegate its
 * handles consult. A plain QSplitter therefore gets the limits and the resizing, but not the drag
 * and double-click questions. A resize event leads through panes() and distribute() to setSizes(),
 * after which divider visibility is brought up to date. Panes and dividers are addressed by index,
 * divider i lying between panes i and i + 1.
 */
#include "appkit/ovc_ns_split_view_delegate.h"

#include "appkit/ovc_ns_split_view.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSplitterHandle>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace ov {

OVCNSSplitViewDelegate::OVCNSSplitViewDelegate(QSplitter* splitView, QObject* parent)
    : QObject(parent) {
    setSplitView(splitView);
}

// Detaches while the members still exist, so that the view does not go on naming a delegate that
// is being destroyed.
OVCNSSplitViewDelegate::~OVCNSSplitViewDelegate() {
    setSplitView(nullptr);
}

void OVCNSSplitViewDelegate::setSplitView(QSplitter* splitView) {
    if (m_splitView == splitView)
        return;
    if (m_splitView) {
        m_splitView->removeEventFilter(this);
        // Another delegate may have taken the view over since, so its pointer is cleared only if
        // it still names this one.
        if (auto* view = qobject_cast<OVCNSSplitView*>(m_splitView.data());
            view && view->splitDelegate() == this)
            view->setSplitDelegate(nullptr);
    }
    // These settings are keyed by index and would land on unrelated panes of the next splitter.
    m_infos.clear();
    m_collapseByDivider.clear();
    m_hideDividerByDivider.clear();
    m_splitView = splitView;
    if (!splitView)
        return;
    m_infos.resize(static_cast<std::size_t>(splitView->count()));
    // QSplitter lets panes collapse by default while a fresh record says they may not; this brings
    // the two into line.
    for (int i = 0; i < splitView->count(); ++i)
        splitView->setCollapsible(i, false);
    splitView->installEventFilter(this);
    if (auto* view = qobject_cast<OVCNSSplitView*>(splitView))
        view->setSplitDelegate(this);
}

void OVCNSSplitViewDelegate::setMinSize(double size, std::size_t subview) {
    assert(subview < m_infos.size());
    // With asserts compiled out, at() still throws std::out_of_range for a bad index.
    m_infos.at(subview).minSize = size;
    applyLimits(subview);
}

double OVCNSSplitViewDelegate::minSize(std::size_t subview) const {
    return m_infos.at(subview).minSize;
}

void OVCNSSplitViewDelegate::setMaxSize(double size, std::size_t subview) {
    assert(subview < m_infos.size());
    m_infos.at(subview).maxSize = size;
    applyLimits(subview);
}

double OVCNSSplitViewDelegate::maxSize(std::size_t subview) const {
    return m_infos.at(subview).maxSize;
}

void OVCNSSplitViewDelegate::setCanCollapse(bool canCollapse, std::size_t subview) {
    assert(subview < m_infos.size());
    m_infos.at(subview).canCollapse = canCollapse;
    // The splitter has its own flag, which governs whether a pane may shrink to nothing, so it has
    // to follow the record.
    if (m_splitView)
        m_splitView->setCollapsible(static_cast<int>(subview), canCollapse);
}

bool OVCNSSplitViewDelegate::canCollapse(std::size_t subview) const {
    return m_infos.at(subview).canCollapse;
}

void OVCNSSplitViewDelegate::setHidesDivider(std::size_t divider, bool hides) {
    m_hideDividerByDivider[divider] = hides;
    applyDividerVisibility();
}

bool OVCNSSplitViewDelegate::hidesDividerWhenAdjacentSubviewCollapses(std::size_t divider) const {
    const auto found = m_hideDividerByDivider.find(divider);
    // A divider that was never set counts as not hiding.
    return found != m_hideDividerByDivider.end() && found->second;
}

void OVCNSSplitViewDelegate::setCollapseSubview(std::size_t subview,
                                                std::size_t forDoubleClickOnDivider) {
    m_collapseByDivider[forDoubleClickOnDivider] = subview;
}

std::optional<std::size_t>
OVCNSSplitViewDelegate::subviewToCollapseForDoubleClickOnDivider(std::size_t divider) const {
    const auto found = m_collapseByDivider.find(divider);
    if (found == m_collapseByDivider.end())
        return std::nullopt;
    return found->second;
}

// Describes a pane by its edges along the splitter's orientation, in the splitter's coordinates: x
// 100 and width 200 give edges 100 and 300. An index out of range gives a default neighbour, and a
// pane without a record keeps the default limits.
DividerNeighbour OVCNSSplitViewDelegate::neighbour(std::size_t subview) const {
    DividerNeighbour n;
    if (!m_splitView || subview >= static_cast<std::size_t>(m_splitView->count()))
        return n;
    const QRect frame = m_splitView->widget(static_cast<int>(subview))->geometry();
    const bool horizontal = m_splitView->orientation() == Qt::Horizontal;
    n.minEdge = horizontal ? frame.x() : frame.y();
    n.maxEdge = n.minEdge + (horizontal ? frame.width() : frame.height());
    if (subview < m_infos.size()) {
        n.minSize = m_infos[subview].minSize;
        n.maxSize = m_infos[subview].maxSize;
    }
    return n;
}

double OVCNSSplitViewDelegate::constrainMinCoordinate(double proposed, std::size_t divider) const {
    // Both panes count, since moving the divider makes one larger as it makes the other smaller.
    return constrainDividerMinimum(neighbour(divider), neighbour(divider + 1), proposed);
}

double OVCNSSplitViewDelegate::constrainMaxCoordinate(double proposed, std::size_t divider) const {
    return constrainDividerMaximum(neighbour(divider), neighbour(divider + 1), proposed);
}

bool OVCNSSplitViewDelegate::canCollapseSubview(const QWidget* subview) const {
    if (!m_splitView)
        return false;
    const int index = m_splitView->indexOf(const_cast<QWidget*>(subview));
    if (index < 0 || static_cast<std::size_t>(index) >= m_infos.size())
        return false;
    return m_infos[static_cast<std::size_t>(index)].canCollapse;
}

bool OVCNSSplitViewDelegate::shouldCollapseSubview(std::size_t subview, std::size_t divider) const {
    const std::optional<std::size_t> chosen = subviewToCollapseForDoubleClickOnDivider(divider);
    // With no pane chosen for the divider, either neighbour qualifies.
    return !chosen || *chosen == subview;
}

QRect OVCNSSplitViewDelegate::effectiveRect(int divider, QRect proposed, QRect drawn) const {
    // Without a handler the proposed rectangle stands unchanged.
    return m_effectiveRect ? m_effectiveRect(divider, proposed, drawn) : proposed;
}

QRect OVCNSSplitViewDelegate::additionalEffectiveRect(int divider) const {
    return m_additionalEffectiveRect ? m_additionalEffectiveRect(divider) : QRect();
}

std::vector<SplitPane> OVCNSSplitViewDelegate::panes() const {
    std::vector<SplitPane> result;
    if (!m_splitView)
        return result;
    const QList<int> sizes = m_splitView->sizes();
    for (int i = 0; i < sizes.size(); ++i) {
        SplitPane pane;
        pane.size = sizes[i];
        if (static_cast<std::size_t>(i) < m_infos.size()) {
            const auto& info = m_infos[static_cast<std::size_t>(i)];
            pane.minSize = info.minSize;
            pane.maxSize = info.maxSize;
            // A pane of size 0 that may not collapse is passed on as an ordinary pane, not a
            // collapsed one.
            pane.collapsed = info.canCollapse && sizes[i] == 0;
        }
        result.push_back(pane);
    }
    return result;
}

double OVCNSSplitViewDelegate::extent() const {
    // Needs an attached splitter; resizeSubviews() checks for one before calling.
    const QRect area = m_splitView->contentsRect();
    return m_splitView->orientation() == Qt::Horizontal ? area.width() : area.height();
}

void OVCNSSplitViewDelegate::resizeSubviews() {
    if (!m_splitView || m_splitView->count() == 0)
        return;
    const std::vector<SplitPane> current = panes();
    // The panes still have their old sizes, so this is the space gained or lost: an extent of 600
    // with 500 occupied gives 100, and a shrinking splitter gives a negative delta.
    const double delta = extent() - occupiedExtent(current, m_splitView->handleWidth());
    const std::vector<double> sizes = distribute(m_resizingStyle, current, m_priority, delta);
    QList<int> whole;
    // Each size is rounded by itself, so the total can be a pixel off (100.5 and 99.5 become 101
    // and 100); setSizes() fits the result to the splitter's real extent.
    for (const double size : sizes)
        whole.push_back(static_cast<int>(std::lround(size)));
    m_splitView->setSizes(whole);
    // Has to follow setSizes(), because it reads the sizes back from the splitter.
    applyDividerVisibility();
}

bool OVCNSSplitViewDelegate::collapseForDoubleClick(std::size_t divider) {
    if (!m_splitView || divider + 1 >= static_cast<std::size_t>(m_splitView->count()))
        return false;
    QList<int> sizes = m_splitView->sizes();
    // The pane before the divider is tried first. One that is already at 0 is passed over, so a
    // double click never reopens a pane chosen for the divider.
    for (const std::size_t pane : {divider, divider + 1}) {
        if (pane >= m_infos.size() || !m_infos[pane].canCollapse ||
            !shouldCollapseSubview(pane, divider) || sizes[static_cast<int>(pane)] == 0)
            continue;
        const std::size_t other = pane == divider ? divider + 1 : divider;
        // The sum stays the same: sizes 200 and 300 become 0 and 500 when the first pane
        // collapses.
        sizes[static_cast<int>(other)] += sizes[static_cast<int>(pane)];
        sizes[static_cast<int>(pane)] = 0;
        m_splitView->setSizes(sizes);
        applyDividerVisibility();
        return true;
    }
    return false;
}

// Hands the limits to the pane widget itself, so that the splitter's own layout respects them too.
// Only the dimension along the orientation is limited.
void OVCNSSplitViewDelegate::applyLimits(std::size_t subview) {
    if (!m_splitView || subview >= static_cast<std::size_t>(m_splitView->count()))
        return;
    QWidget* pane = m_splitView->widget(static_cast<int>(subview));
    const auto& info = m_infos[subview];
    // The minimum is rounded up and the maximum down, so whole pixels stay within fractional
    // limits: 99.2 gives 100 and 200.8 gives 200. A maximum of 0 means none and becomes Qt's
    // largest widget size.
    const int minimum = static_cast<int>(std::ceil(info.minSize));
    const int maximum =
        info.maxSize > 0 ? static_cast<int>(std::floor(info.maxSize)) : QWIDGETSIZE_MAX;
    if (m_splitView->orientation() == Qt::Horizontal) {
        pane->setMinimumWidth(minimum);
        pane->setMaximumWidth(maximum);
    } else {
        pane->setMinimumHeight(minimum);
        pane->setMaximumHeight(maximum);
    }
}

// A divider set to hide goes while a pane next to it is collapsed, so that the next pane
// starts where the collapsed one would have.
void OVCNSSplitViewDelegate::applyDividerVisibility() {
    if (!m_splitView)
        return;
    const QList<int> sizes = m_splitView->sizes();
    for (int divider = 0; divider + 1 < sizes.size(); ++divider) {
        if (!hidesDividerWhenAdjacentSubviewCollapses(static_cast<std::size_t>(divider)))
            continue;
        const bool collapsed = sizes[divider] == 0 || sizes[divider + 1] == 0;
        // QSplitter's handle 0 precedes the first pane, so divider i is handle i + 1.
        m_splitView->handle(divider + 1)->setVisible(!collapsed);
    }
}

bool OVCNSSplitViewDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_splitView && event->type() == QEvent::Resize) {
        // Until the splitter has laid its panes out once there is nothing to share out.
        const QList<int> sizes = m_splitView->sizes();
        // This also holds for a splitter without panes; returning false leaves the event to
        // QSplitter.
        if (std::all_of(sizes.begin(), sizes.end(), [](int size) { return size == 0; }))
            return false;
        // The panes still have their old sizes here; the splitter's own sharing-out is
        // replaced by the chosen style.
        resizeSubviews();
        // Returning true keeps the event from QSplitter::resizeEvent, which would lay the panes
        // out again by its own rules.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ov
