// OVCNSSplitView: a splitter whose dividers are drawn as a one-point line along one edge of the
// divider, in a chosen colour and thickness, with or without the style's handle, or by a drawing
// function; its handles let an OVCNSSplitViewDelegate limit drags and collapse panes on a
// double click.
//
// Main thread only. Nothing fails.
#pragma once

#include <QColor>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>
#include <functional>

namespace ov {

class OVCNSSplitViewDelegate;

class OVCNSSplitView : public QSplitter {
    Q_OBJECT
public:
    enum class DividerStyle { thick = 1, thin = 2, paneSplitter = 3 };
    // The edge of the divider along which its line runs, in the divider's own terms: minimum x,
    // minimum y (the top), maximum x, maximum y (the bottom).
    enum class LineEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };
    using DrawingHandler = std::function<void(OVCNSSplitView*, QPainter&, const QRect&)>;

    explicit OVCNSSplitView(Qt::Orientation orientation = Qt::Horizontal,
                            QWidget* parent = nullptr);

    [[nodiscard]] bool drawsDivider() const { return m_drawsDivider; }
    void setDrawsDivider(bool draws);
    [[nodiscard]] QColor dividerColor() const;
    void setDividerColor(const QColor& color);
    [[nodiscard]] int lineEdge() const { return m_lineEdge; }
    // Values above 3 fill the whole divider.
    void setLineEdge(int edge);
    [[nodiscard]] bool drawsDividerHandle() const { return m_drawsDividerHandle; }
    void setDrawsDividerHandle(bool draws);
    [[nodiscard]] DividerStyle dividerStyle() const { return m_dividerStyle; }
    void setDividerStyle(DividerStyle style);
    // The style's own thickness until one is set; setting one lays the panes out again.
    [[nodiscard]] int dividerThickness() const { return handleWidth(); }
    void setDividerThickness(int thickness);
    [[nodiscard]] const DrawingHandler& dividerDrawingHandler() const { return m_drawingHandler; }
    void setDividerDrawingHandler(DrawingHandler handler);

    // The delegate that limits drags and answers double clicks (set by the delegate itself).
    [[nodiscard]] OVCNSSplitViewDelegate* splitDelegate() const { return m_delegate; }
    void setSplitDelegate(OVCNSSplitViewDelegate* delegate) { m_delegate = delegate; }

    // Paints divider `rect` as the properties above ask.
    void drawDivider(QPainter& painter, const QRect& rect, QSplitterHandle* handle);

protected:
    QSplitterHandle* createHandle() override;

private:
    bool m_drawsDivider = true;
    QColor m_dividerColor = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    int m_lineEdge = static_cast<int>(LineEdge::maxY);
    bool m_drawsDividerHandle = true;
    DividerStyle m_dividerStyle = DividerStyle::thick;
    DrawingHandler m_drawingHandler;
    QPointer<OVCNSSplitViewDelegate> m_delegate;
};

} // namespace ov
