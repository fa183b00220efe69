// Icons read from image files (the application's own PNGs, its window icon) by the format their
// name says. QIcon(path) asks every image format plugin whether it reads the file before trying
// the format built into Qt, which loads them all (several libraries each) when the first window
// opens; reading by the name's suffix loads none for the formats Qt carries itself.
//
// Thread rules: GUI thread (the screen's pixel ratio picks the "@2x" companion). Nothing throws:
// a file that is missing or cannot be read gives a null icon.
#pragma once

#include <QIcon>
#include <QString>

namespace ov {

// The picture at `path`, and on a screen of more than one pixel per point its "@2x" companion
// ("name@2x.png" beside "name.png") when there is one, as QIcon(path) would pick it.
[[nodiscard]] QIcon iconFromImageFile(const QString& path);

} // namespace ov
