// Image helpers: choosing one bitmap among an image's sizes, a tinted silhouette, a resized copy,
// a standard 32-bit drawing surface, and image export through Qt's image writers (PNG, TIFF,
// JPEG, … by type identifier or format name) with thrown errors; an image value that encodes
// itself as TIFF.
//
// Any thread (QImage is reentrant). Export and TIFF coding throw OVError as stated per call.
#pragma once

#include "foundation/cf_cast.h"
#include "foundation/ov_error.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov {

// An image as its representations: the same picture at several sizes. Null images stand for
// representations that are not bitmaps (for example vector ones).
using ImageRepresentations = std::vector<QImage>;

// The narrowest bitmap, and among equally wide or wider ones the shorter; none without bitmaps.
[[nodiscard]] std::optional<QImage> smallestBitmapRep(const ImageRepresentations& image);
// The bitmap with the most pixels (the first of equals); none without bitmaps.
[[nodiscard]] std::optional<QImage> largestBitmapRep(const ImageRepresentations& image);
// The smallest bitmap at least `size` in both directions, else the largest: the one to draw at
// that size. None without bitmaps.
[[nodiscard]] std::optional<QImage> bitmapRepForSize(const ImageRepresentations& image, QSize size);

// The image's shape (its alpha) filled with `color`, same size and device pixel ratio.
[[nodiscard]] QImage withSolidFill(const QImage& image, const QColor& color);
// (pixel width, pixel height).
[[nodiscard]] QSizeF imageSize(const QImage& image);
// A copy drawn smoothly at the size's whole numbers (fractions dropped); null when that is empty.
[[nodiscard]] QImage resize(const QImage& image, QSizeF size);
// A transparent 32-bit premultiplied ARGB surface; null when a side is not positive.
[[nodiscard]] QImage makeTypicalBitmapContext(long long width, long long height);

inline constexpr const char* kImageDestinationErrorDomain = "ov.ImageDestination";

// Writes images to a file or to memory in one format.
class ImageDestination {
public:
    enum class Error { couldNotCreateDestination = 1, couldNotFinalizeDestination = 2 };
    using Options = std::map<std::string, QVariant>;

    // Type identifiers ("public.png", "public.tiff", …) that can be written.
    [[nodiscard]] static std::vector<std::string> supportedTypeIdentifiers();
    // Throw OVError with code couldNotCreateDestination for a type that cannot be written or a
    // count below 1.
    [[nodiscard]] static ImageDestination with(const QString& filePath, const std::string& type,
                                               long long count, const Options& options = {});
    [[nodiscard]] static ImageDestination with(QByteArray* data, const std::string& type,
                                               long long count, const Options& options = {});

    // "quality" (0–100), "compression" and "description" reach the writer; others are kept.
    void setProperties(const Options& properties);
    void addImage(const QImage& image, const Options& options = {});
    // Writes the images; throws OVError with code couldNotFinalizeDestination when fewer images
    // than announced were added or the writer fails (for example an unwritable folder). A file
    // is written in place of the old one only when the whole write succeeded.
    void finalize();

private:
    ImageDestination() = default;
    QString m_filePath;
    QByteArray* m_data = nullptr;
    QByteArray m_format;
    long long m_count = 0;
    Options m_properties;
    std::vector<QImage> m_images;
};

// Images are recognised among untyped values (cfCast).
template <> struct CFCastableTraits<QImage> {
    static CFTypeID typeID() { return typeid(QImage); }
};

// The pasteboard (MIME) type of file URLs.
inline constexpr const char* kFileURLPasteboardType = "text/uri-list";

// An image that encodes itself as TIFF bytes.
struct TIFFEncodableImage {
    QImage image;
    // Throws OVError "Image cannot be represented as TIFF" for a null image.
    [[nodiscard]] QByteArray encode() const;
    // Throws OVError "Cannot decode image data." for bytes that are no image.
    [[nodiscard]] static TIFFEncodableImage decode(const QByteArray& bytes);
};

} // namespace ov
