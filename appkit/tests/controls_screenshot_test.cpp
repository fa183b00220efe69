// Pictures of the token field, segmented control and split view in light and dark palettes,
// kept under the build folder for people to look at.
#include "appkit/ovc_ns_segmented_control.h"
#include "appkit/ovc_ns_split_view.h"
#include "appkit/ovc_ns_split_view_delegate.h"
#include "appkit/ovc_token.h"
#include "appkit/ovc_token_field.h"
#include "screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ov {
namespace {

// Turns the addresses in a text into tokens and gives the field the two strings of a token, one
// for editing and one for display.
class AddressDelegate : public OVCTokenFieldDelegate {
public:
    void tokenize(OVCTokenField&, const QString& text, const FoundToken& found) override {
        static const QRegularExpression address("[\\w.]+@[\\w.]+");
        // The token is made from the whole match and the part before the @ sign. Start and length
        // tell the field which stretch of the text it stands for; text without a match is not
        // reported.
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

// Shows the controls in one palette and saves their picture; the file's path.
QString picture(const QPalette& palette, const QString& name) {
    QWidget window;
    window.setPalette(palette);
    window.resize(520, 260);
    auto* layout = new QVBoxLayout(&window);

    AddressDelegate delegate;
    layout->addWidget(new QLabel("To:"));
    // The layout gives its widgets the window as parent, so they are deleted with it at the end of
    // the function.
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
        // Without this a label paints no background of its own, and the window's would show
        // through.
        pane->setAutoFillBackground(true);
        split->addWidget(pane);
    }
    // The stretch of 1 gives the split view the height that the other rows do not need.
    layout->addWidget(split, 1);

    window.show();
    // An active window can draw its selection in other palette colours than an inactive one, so
    // the picture waits for activation.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setStringValue("ana@example.org, bo@example.org, carla@example.org, and more");
    // Second token selected, third under the mouse.
    QTextCursor cursor = field->textCursor();
    // Positions step by three from token to token: 0, 3, 6. Selecting from 3 to 4 therefore takes
    // in the second token, and 6 below is the third.
    cursor.setPosition(3);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    QTest::mouseMove(field->viewport(), field->tokenRect(6).center().toPoint());
    split->setSizes({150, 350});
    return test::saveScreenshot(window, name);
}

TEST(ControlsScreenshot, LightAndDark) {
    // An empty path means the picture was not saved.
    EXPECT_FALSE(picture(test::lightPalette(), "appkit-controls-light").isEmpty());
    EXPECT_FALSE(picture(test::darkPalette(), "appkit-controls-dark").isEmpty());
}

} // namespace
} // namespace ov
