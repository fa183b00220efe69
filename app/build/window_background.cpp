// The one place where the build engine draws pictures.

#include "app/build/window_background.h"

#include "app/build/build_error.h"
#include "app/build/build_file_contents.h"
#include "app/build/build_installer_operation.h"
#include "app/build/reference_item_name.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>

namespace cw {

namespace {

// An opaque pixel drawn with this ends up with an alpha of 0.4 * 255 = 102.
constexpr double kDimmedOpacity = 0.4;

} // namespace

// Loads the file, redraws it on an empty canvas and encodes that in memory. Writing is left to
// setBackgroundImage(), so a failure here touches no file.
std::optional<std::string> backgroundImage(const BuildInstallerOperation& operation,
                                           const std::optional<PkgFileReference>& reference) {
    if (!reference) {
        return std::nullopt;
    }
    // Worked out before resolving, because the error for an unresolved reference needs the name
    // too.
    const std::string name = referenceItemName(*reference).value_or(kMissingItemName);
    std::optional<std::filesystem::path> url = reference->url();
    if (!url) {
        throw BuildError::fileDoesNotExist(name, "background image file");
    }
    QImage loaded(QString::fromStdString(url->string()));
    if (loaded.isNull()) {
        // With an error_code, a failing lookup does not throw in place of the BuildError below; it
        // counts as a missing file.
        std::error_code ignored;
        // A file that has gone is named by its path, so the user can see where it was looked for.
        const std::string missing = std::filesystem::exists(*url, ignored)
                                        ? std::string()
                                        : " There is no file at " + url->string() + ".";
        throw BuildError::generic("The background image file " + name +
                                  " could not be opened as an image." + missing);
    }

    // A new QImage has undefined pixels, so it is cleared first; leftovers would show through a
    // dimmed or translucent picture.
    QImage picture(loaded.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(
            operation.installer().windowOptions.backgroundImageDimmed ? kDimmedOpacity : 1.0);
        painter.drawImage(picture.rect(), loaded);
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG") || png.isEmpty()) {
        throw BuildError::generic("The background image file " + name +
                                  " could not be converted to PNG.");
    }
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

void setBackgroundImage(BuildInstallerOperation& operation) {
    operation.logStep("Setting Background Image");
    const auto& window = operation.installer().windowOptions;
    // Both pictures are made before either is written, so an error in the dark one does not leave
    // a lone Background.png.
    std::optional<std::string> light = backgroundImage(operation, window.backgroundImageFile);
    std::optional<std::string> dark = backgroundImage(operation, window.darkBackgroundImageFile);
    if (light || dark) {
        const std::filesystem::path resources = operation.temporaryFolderURL() / "Resources";
        // The condition guarantees one of the two, so the fallback has a value: with dark alone,
        // both files get the dark bytes.
        writeFileContents(resources / "Background.png", light ? *light : *dark);
        writeFileContents(resources / "Background-Dark.png", dark ? *dark : *light);
    }
    operation.finishStep();
}

} // namespace cw
