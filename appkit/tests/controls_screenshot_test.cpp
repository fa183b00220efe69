// Pictures of the library's controls in light and dark palettes, kept under the build folder
// (appkit/tests/screenshots) for people to look at.
#include "appkit/ovc_ns_segmented_control.h"
#include "appkit/ovc_ns_split_view.h"
#include "appkit/ovc_ns_split_view_delegate.h"
#include "appkit/ovc_token.h"
#include "appkit/ovc_token_field.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ov {
namespace {

class AddressDelegate : public OVCTokenFieldDelegate {
public:
    void tokenize(OVCTokenField&, const QString& text, const FoundToken& found) override {
        static const QRegularExpression address("[\\w.]+@[\\w.]+");
        for (const auto& match : address.globalMatch(text)) {
            const QString name = match.captured().section('@', 0, 0);
            found(QVariant::fromValue(OVCToken(match.captured(), name)), match.capturedStart(),
                  match.capturedLength());
        }
    }
    QString editingString(OVCTokenField&, const QVariant& object) override {
        return object.value<OVCToken>().editingString();
    }
    std::optional<QString> displayString(OVCTokenField&, const QVariant& object) override {
        return object.value<OVCToken>().displayString();
    }
};

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x5a));
    return palette;
}

QImage picture(const QPalette& palette) {
    QWidget window;
    window.setPalette(palette);
    window.resize(520, 260);
    auto* layout = new QVBoxLayout(&window);

    AddressDelegate delegate;
    layout->addWidget(new QLabel("To:"));
    auto* field = new OVCTokenField;
    field->setTokenDelegate(&delegate);
    layout->addWidget(field);

    auto* control = new OVCNSSegmentedControl;
    control->setSegmentCount(3);
    control->setLabel("Left", 0);
    control->setLabel("Centre", 1);
    control->setLabel("Right", 2);
    control->setSelectedSegment(1);
    layout->addWidget(control);

    auto* split = new OVCNSSplitView;
    split->setDrawsDividerHandle(false);
    split->setLineEdge(static_cast<int>(OVCNSSplitView::LineEdge::minX));
    split->setDividerThickness(5);
    for (const char* text : {"Sidebar", "Content"}) {
        auto* pane = new QLabel(text);
        pane->setAlignment(Qt::AlignCenter);
        pane->setAutoFillBackground(true);
        split->addWidget(pane);
    }
    layout->addWidget(split, 1);

    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setStringValue("ana@example.org, bo@example.org, carla@example.org, and more");
    // Second token selected, third under the mouse.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    QTest::mouseMove(field->viewport(), field->tokenRect(6).center().toPoint());
    split->setSizes({150, 350});
    return window.grab().toImage();
}

TEST(ControlsScreenshot, LightAndDark) {
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR) + "/screenshots";
    QDir().mkpath(folder);
    const QImage light = picture(QApplication::style()->standardPalette());
    const QImage dark = picture(darkPalette());
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_TRUE(light.save(folder + "/appkit-controls-light.png"));
    EXPECT_TRUE(dark.save(folder + "/appkit-controls-dark.png"));
}

} // namespace
} // namespace ov
