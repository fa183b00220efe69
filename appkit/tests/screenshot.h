// Test support for widget tests: palettes for the light and dark appearance, and screenshots
// kept beside the test binary in the build folder.
#pragma once

#include <QPalette>
#include <QString>

class QWidget;

namespace ov::test {

[[nodiscard]] QPalette lightPalette();
[[nodiscard]] QPalette darkPalette();
// Saves `widget.grab()` as screenshots/<name>.png under the working folder (the build folder's
// test folder when ctest runs the test); returns the file path, empty when saving failed.
QString saveScreenshot(QWidget& widget, const QString& name);
// Whether `widget.grab()` holds more than one colour: its content has been drawn, not only its
// background. For views that draw some time after they are shown, such as web pages.
[[nodiscard]] bool showsContent(QWidget& widget);

} // namespace ov::test
