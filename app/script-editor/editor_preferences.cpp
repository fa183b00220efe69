/*
 * Turns stored user defaults into usable editor settings and writes the chosen font back. Every
 * read goes to the defaults again, with nothing cached; font and tab width are also checked, so an
 * unusable value gives the default. saveEditorFont only stores: its caller has to post the change
 * notification afterwards.
 */
#include "app/script-editor/editor_preferences.h"

#include "foundation/user_defaults.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace ov {

QFont editorFont(const QString& family, double pointSize) {
    // Qt would quietly substitute another family, possibly a proportional one, so the name is
    // looked up first.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        QFont font(family);
        font.setPointSizeF(pointSize);
        return font;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(pointSize);
    fixed.setWeight(QFont::Normal);
    return fixed;
}

QFont editorFontFromPreferences() {
    const UserDefaults& defaults = UserDefaults::standard();
    const auto storedName = defaults.object(kCodeEditorFontNameKey);
    const QString name = storedName && storedName->isString()
                             ? QString::fromStdString(storedName->asString())
                             : QStringLiteral("Monaco");
    double size = 13.0;
    // A whole size such as 13 may be stored as an integer, so both number types pass.
    if (const auto storedSize = defaults.object(kCodeEditorFontSizeKey);
        storedSize && (storedSize->isInteger() || storedSize->isReal())) {
        size = defaults.real(kCodeEditorFontSizeKey);
    }
    // Also catches the -1 that QFont reports as point size when it is sized in pixels, which
    // saveEditorFont would store.
    if (size <= 0)
        size = 13.0;
    return editorFont(name, size);
}

void saveEditorFont(const QFont& font) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(kCodeEditorFontNameKey, PlistValue(font.family().toStdString()));
    defaults.set(kCodeEditorFontSizeKey, PlistValue(font.pointSizeF()));
}

bool useTabsFromPreferences() {
    const UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.object(kCodeEditorUseTabsKey))
        return true;
    return defaults.boolean(kCodeEditorUseTabsKey);
}

int tabWidthFromPreferences() {
    const UserDefaults& defaults = UserDefaults::standard();
    const auto stored = defaults.object(kCodeEditorTabWidthKey);
    if (!stored || !stored->isInteger())
        return 4;
    const auto width = defaults.integer(kCodeEditorTabWidthKey);
    const bool offered = std::find(kCodeEditorTabWidths.begin(), kCodeEditorTabWidths.end(),
                                   width) != kCodeEditorTabWidths.end();
    // A stored 3 gives 4; only 2, 4 or 8 reach the cast.
    return offered ? static_cast<int>(width) : 4;
}

} // namespace ov
