// How one token of a token field looks: its size for a title, its colours for its state
// (normal, hovered, selected; window active or not) and optional per-token style colours, and
// its painting as a rounded rectangle or capsule behind the title.
//
// Main thread (painting). Nothing fails.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace ov {

enum class TokenStyle { defaultStyle = 0, none = 1, rounded = 2, squared = 3, plainSquared = 4 };

// Per-token colours; each may be absent.
struct OVCTokenDrawingAttributes {
    std::optional<QColor> background;
    std::optional<QColor> foreground;
    std::optional<QColor> backgroundHighlighted;
    std::optional<QColor> foregroundHighlighted;
    std::optional<QColor> backgroundSelected;
    std::optional<QColor> foregroundSelected;
    friend bool operator==(const OVCTokenDrawingAttributes&,
                           const OVCTokenDrawingAttributes&) = default;
};

struct TokenState {
    bool selected = false;
    bool hovered = false;
    bool windowActive = true;
};

struct TokenColors {
    std::optional<QColor> background;
    // With a foreground the background becomes a one-pixel outline around a shape of it.
    std::optional<QColor> foreground;
};

namespace token_colors {
inline const QColor background = QColor::fromRgbF(0.8235f, 0.9059f, 0.9843f);
inline const QColor inactive = QColor::fromRgbF(0.898f, 0.898f, 0.9176f);
inline const QColor hovered = QColor::fromRgbF(0.7215f, 0.8549f, 1.0f);
inline const QColor selected = QColor::fromRgbF(0.4235f, 0.6862f, 0.949f);
} // namespace token_colors

class OVCTokenAttachmentCell {
public:
    static constexpr double kExtraWidth = 28;
    static constexpr double kSideInset = 2;
    static constexpr double kTitleInset = 12;

    // The token's size for its title's size: 28 points wider, both rounded up.
    [[nodiscard]] static QSizeF cellSizeForTitleSize(QSizeF titleSize);
    [[nodiscard]] static QSizeF cellSize(const QString& title, const QFont& font);
    // 2 points in from the left and the right of the glyph's bounds.
    [[nodiscard]] static QRectF drawingRectForBounds(const QRectF& bounds);
    // 12 points in from each side of the drawing rectangle.
    [[nodiscard]] static QRectF titleRectForBounds(const QRectF& bounds);

    [[nodiscard]] static TokenColors
    colors(const std::optional<OVCTokenDrawingAttributes>& attributes, TokenState state);

    // Paints the token's shape and its title within `bounds` (the glyph's bounds).
    // `textColor` is the title's colour; an invalid colour lets the title contrast with the
    // shape.
    static void draw(QPainter& painter, const QRectF& bounds, const QString& title,
                     const QFont& font, TokenStyle style,
                     const std::optional<OVCTokenDrawingAttributes>& attributes, TokenState state,
                     const QColor& textColor);
};

} // namespace ov
