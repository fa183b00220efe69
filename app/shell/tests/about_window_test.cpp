#include "app/shell/about_window.h"
#include "app/shell/app_delegate.h"
#include "appkit/tests/screenshot.h"
#include "foundation/bundle.h"
#include "foundation/user_defaults.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using Dictionary = ov::PlistValue::Dictionary;

ov::Bundle bundleWith(Dictionary info, ov::PlistValue localized = {}) {
    return ov::Bundle("/nowhere/Cratewright.app", CW_SOURCE_DIR "/app/shell/resources",
                      ov::PlistValue(std::move(info)), std::move(localized));
}

} // namespace

TEST(AboutWindow, VersionAndCopyrightTexts) {
    const struct {
        Dictionary info;
        ov::PlistValue localized;
        const char* version;
        const char* copyright;
    } cases[] = {
        {{{"CFBundleShortVersionString", "1.2"},
          {"CFBundleVersion", "345"},
          {"NSHumanReadableCopyright", "© 2026 Orvane Group"}},
         {},
         "Version 1.2 (345)",
         "© 2026 Orvane Group"},
        {{{"CFBundleShortVersionString", "1.2"}}, {}, R"x(Version 1.2 (???))x", ""},
        {{}, {}, R"x(Version ??? (???))x", ""},
        {{{"CFBundleVersion", 7}, {"NSHumanReadableCopyright", 2026}}, {}, "Version ??? (7)", ""},
        // A key in both dictionaries keeps the first one's value; the localized one fills gaps.
        {{{"CFBundleShortVersionString", "1.2"}},
         ov::PlistValue(Dictionary{{"CFBundleShortVersionString", "9.9"},
                                   {"CFBundleVersion", "12"},
                                   {"NSHumanReadableCopyright", "Localized ©"}}),
         "Version 1.2 (12)",
         "Localized ©"},
    };
    for (const auto& c : cases) {
        const ov::PlistValue information = cw::aboutInformation(bundleWith(c.info, c.localized));
        EXPECT_EQ(cw::aboutVersionText(information).toStdString(), c.version);
        EXPECT_EQ(cw::aboutCopyrightText(information).toStdString(), c.copyright);
    }
}

TEST(AboutWindow, DebugLoggingShowsOnlyWithAltHeldAndSetsThePreference) {
    const ov::Bundle bundle = bundleWith({{"CFBundleShortVersionString", "1.0"},
                                          {"CFBundleVersion", "100000"},
                                          {"NSHumanReadableCopyright", "© 2026 Orvane Group"}});
    for (const bool alt : {false, true}) {
        cw::AboutViewController view(bundle);
        view.setModifierSource(
            [alt] { return alt ? Qt::KeyboardModifiers(Qt::AltModifier) : Qt::NoModifier; });
        view.show();
        EXPECT_EQ(view.debugLoggingLabel->isVisible(), alt);
        EXPECT_EQ(view.debugLoggingPopup->isVisible(), alt);
        if (alt) {
            ov::test::saveScreenshot(view, "about_window_with_alt");
            view.debugLoggingPopup->setCurrentIndex(2);
            emit view.debugLoggingPopup->activated(2);
            EXPECT_EQ(ov::UserDefaults::standard().integer(cw::AppDelegate::kDebugLoggingKey), 2);
            ov::UserDefaults::standard().set(cw::AppDelegate::kDebugLoggingKey, 0);
        }
    }
}
