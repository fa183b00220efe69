// New-project templates: the kinds (an empty installer, or one for an application, an audio
// plug-in, a preference pane, a kernel extension or a screen saver) with their titles, images
// and default install folders, and the template record that the template sheet produces.
//
// Plain values; any thread (titles and images: GUI thread).
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string>

namespace cw {

struct PIDocTemplate {
    enum class Kind { empty, app, audioPlugin, prefPane, kext, screensaver };
    // The kinds in the order the sheet lists them.
    static constexpr std::array<Kind, 6> kAllKinds{Kind::empty,    Kind::app,  Kind::audioPlugin,
                                                   Kind::prefPane, Kind::kext, Kind::screensaver};

    [[nodiscard]] static QString title(Kind kind);
    // The application's image resource for the kind ("Template_App").
    [[nodiscard]] static QString imageName(Kind kind);
    // The install folder a kind starts with, relative and without a leading "/"; none for empty.
    [[nodiscard]] static std::optional<std::string> defaultDestinationPath(Kind kind);

    PIDocTemplate() = default;
    // A template of that kind: no file, the kind's default folder, a background image wanted.
    explicit PIDocTemplate(Kind kind) : kind(kind), destinationPath(defaultDestinationPath(kind)) {}

    Kind kind = Kind::empty;
    // The item to install (an application bundle, a plug-in...), a local path.
    std::optional<std::string> file;
    // The install folder as the user sees and edits it; may be empty text.
    std::optional<std::string> destinationPath;
    bool createBackgroundImage = true;

    friend bool operator==(const PIDocTemplate&, const PIDocTemplate&) = default;
};

} // namespace cw
