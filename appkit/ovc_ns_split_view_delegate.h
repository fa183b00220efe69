// OVCNSSplitViewDelegate: per-pane size limits, collapsing rules and a resizing style for one
// splitter. When the splitter changes size, the delegate lays the panes out itself (proportional,
// uniform or by priority; split_view_distribution.h); dragging a divider stops at the panes'
// limits; a double click on a divider collapses the pane chosen for it.
//
// Per-pane settings exist for the panes the splitter had when it was attached; per-index calls
// beyond them are a caller error (asserted). Main thread only. Nothing fails.
#pragma once

#include "appkit/split_view_distribution.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSplitter>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ov {

struct OVCNSSplitViewDelegateSubviewInfo {
    double minSize = 0; // 0: none
    double maxSize = 0; // 0: none
    bool canCollapse = false;
    [[nodiscard]] bool constrainSize() const { return minSize > 0 || maxSize > 0; }
};

class OVCNSSplitViewDelegate : public QObject {
    Q_OBJECT
public:
    using EffectiveRectHandler = std::function<QRect(int divider, QRect proposed, QRect drawn)>;
    using AdditionalEffectiveRectHandler = std::function<QRect(int divider)>;

    explicit OVCNSSplitViewDelegate(QSplitter* splitView, QObject* parent = nullptr);
    ~OVCNSSplitViewDelegate() override;

    [[nodiscard]] QSplitter* splitView() const { return m_splitView; }
    // Attaching another splitter discards every per-pane setting.
    void setSplitView(QSplitter* splitView);

    void setMinSize(double size, std::size_t subview);
    [[nodiscard]] double minSize(std::size_t subview) const;
    void setMaxSize(double size, std::size_t subview);
    [[nodiscard]] double maxSize(std::size_t subview) const;
    void setCanCollapse(bool canCollapse, std::size_t subview);
    [[nodiscard]] bool canCollapse(std::size_t subview) const;

    [[nodiscard]] SplitResizingStyle resizingStyle() const { return m_resizingStyle; }
    void setResizingStyle(SplitResizingStyle style) { m_resizingStyle = style; }
    [[nodiscard]] const std::vector<std::size_t>& priorityIndexes() const { return m_priority; }
    void setPriorityIndexes(std::vector<std::size_t> indexes) { m_priority = std::move(indexes); }

    void setHidesDivider(std::size_t divider, bool hides);
    [[nodiscard]] bool hidesDividerWhenAdjacentSubviewCollapses(std::size_t divider) const;
    void setCollapseSubview(std::size_t subview, std::size_t forDoubleClickOnDivider);
    // None when no pane was set for the divider.
    [[nodiscard]] std::optional<std::size_t>
    subviewToCollapseForDoubleClickOnDivider(std::size_t divider) const;

    void setEffectiveRectHandler(EffectiveRectHandler handler) {
        m_effectiveRect = std::move(handler);
    }
    void setAdditionalEffectiveRectHandler(AdditionalEffectiveRectHandler handler) {
        m_additionalEffectiveRect = std::move(handler);
    }

    // The splitter's questions.
    [[nodiscard]] double constrainMinCoordinate(double proposed, std::size_t divider) const;
    [[nodiscard]] double constrainMaxCoordinate(double proposed, std::size_t divider) const;
    [[nodiscard]] bool canCollapseSubview(const QWidget* subview) const;
    [[nodiscard]] bool shouldCollapseSubview(std::size_t subview, std::size_t divider) const;
    [[nodiscard]] QRect effectiveRect(int divider, QRect proposed, QRect drawn) const;
    [[nodiscard]] QRect additionalEffectiveRect(int divider) const;

    // Lays the panes out for the splitter's current extent.
    void resizeSubviews();
    // What a double click on the divider does: collapses the first adjacent pane that may
    // collapse and is chosen for it, handing its size to the other. Whether a pane collapsed.
    bool collapseForDoubleClick(std::size_t divider);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] std::vector<SplitPane> panes() const;
    [[nodiscard]] double extent() const;
    [[nodiscard]] DividerNeighbour neighbour(std::size_t subview) const;
    void applyLimits(std::size_t subview);
    void applyDividerVisibility();

    QPointer<QSplitter> m_splitView;
    SplitResizingStyle m_resizingStyle = SplitResizingStyle::proportional;
    std::vector<OVCNSSplitViewDelegateSubviewInfo> m_infos;
    std::vector<std::size_t> m_priority;
    std::map<std::size_t, std::size_t> m_collapseByDivider;
    std::map<std::size_t, bool> m_hideDividerByDivider;
    EffectiveRectHandler m_effectiveRect;
    AdditionalEffectiveRectHandler m_additionalEffectiveRect;
};

} // namespace ov
