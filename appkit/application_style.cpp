#include "appkit/application_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <functional>
#include <memory>
#include <optional>

namespace ov {
namespace {

// An icon made by `make` the first time it is drawn or measured.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_state(std::make_shared<State>(State{std::move(make), std::nullopt})) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // An engine is asked in device pixels; the icon is asked in points at a pixel ratio, which
    // it turns back into the same device pixels for its own engine.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Asked when a widget takes the icon: answered without making it (the styles this defers to
    // have these icons).
    bool isNull() override { return m_state->icon && m_state->icon->isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // Copies share the icon once it is made.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct State {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& icon() {
        if (!m_state->icon)
            m_state->icon = m_state->make();
        return *m_state->icon;
    }

    std::shared_ptr<State> m_state;
};

class ApplicationStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon != SP_ToolBarHorizontalExtensionButton &&
            icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        // The option and widget live only for this call; the menu bar passes no option, so the
        // icon depends on the application's layout direction alone. The application's style at
        // the time of drawing answers once this one has been replaced.
        QPointer<QStyle> base = baseStyle();
        return QIcon(new DeferredIconEngine([base, icon] {
            return (base ? base.data() : QApplication::style())->standardIcon(icon);
        }));
    }
};

} // namespace

void installApplicationStyle() {
    QApplication::setStyle(new ApplicationStyle);
}

} // namespace ov
