/*
 * Selects a bitmap among several sizes, draws tinted, blank and resized surfaces, and encodes
 * images with Qt's writers. Export runs in stages: with() checks the type and remembers the
 * target, addImage() only collects images and options, and finalize() encodes them into memory
 * before touching the file or byte array. A failed encoding therefore leaves the target as it was.
 * The type table feeds both the lookup of a format and the list of supported identifiers.
 */
#include "appkit/images.h"

#include "foundation/atomic_file.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <system_error>

namespace ov {
namespace {

struct TypeFormat {
    const char* type;
    const char* format;
};

// Entries are candidates: the formats Qt can write depend on its installed plugins, so writable()
// decides at run time.
constexpr TypeFormat kTypes[] = {
    {"public.png", "png"},        {"public.tiff", "tiff"},       {"public.jpeg", "jpeg"},
    {"com.microsoft.bmp", "bmp"}, {"com.compuserve.gif", "gif"}, {"org.webmproject.webp", "webp"},
    {"com.microsoft.ico", "ico"}, {"com.apple.icns", "icns"},
};

bool writable(const QByteArray& format) {
    return QImageWriter::supportedImageFormats().contains(format);
}

// The writer format for a type identifier, or a format name given directly.
QByteArray formatOf(const std::string& type) {
    for (const TypeFormat& known : kTypes) {
        if (type == known.type)
            return known.format;
    }
    // Other input is taken as a format name, lower-cased because Qt lists its formats that way:
    // "PNG" becomes "png". An unknown name passes through and is refused in with().
    return QByteArray::fromStdString(type).toLower();
}

OVError destinationError(ImageDestination::Error code, std::string description) {
    return OVError(kImageDestinationErrorDomain, static_cast<int>(code), std::move(description));
}

} // namespace

std::optional<QImage> smallestBitmapRep(const ImageRepresentations& image) {
    std::optional<QImage> pick;
    for (const QImage& rep : image) {
        if (rep.isNull())
            continue;
        if (!pick || rep.width() < pick->width() || rep.height() < pick->height())
            pick = rep;
    }
    return pick;
}

std::optional<QImage> largestBitmapRep(const ImageRepresentations& image) {
    std::optional<QImage> pick;
    for (const QImage& rep : image) {
        if (rep.isNull())
            continue;
        // The products are 64-bit, since 50000 × 50000 exceeds a 32-bit int.
        if (!pick || static_cast<long long>(rep.width()) * rep.height() >
                         static_cast<long long>(pick->width()) * pick->height())
            pick = rep;
    }
    return pick;
}

std::optional<QImage> bitmapRepForSize(const ImageRepresentations& image, QSize size) {
    std::optional<QImage> pick;
    for (const QImage& rep : image) {
        if (rep.isNull() || rep.width() < size.width() || rep.height() < size.height())
            continue;
        // Among bitmaps of 16, 32 and 64 pixels square, a 20 × 20 request skips 16, takes 32 and
        // keeps it over 64; a 100 × 100 request matches none and falls back to the largest.
        if (!pick || static_cast<long long>(rep.width()) * rep.height() <
                         static_cast<long long>(pick->width()) * pick->height())
            pick = rep;
    }
    return pick ? pick : largestBitmapRep(image);
}

QImage withSolidFill(const QImage& image, const QColor& color) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so that it draws in device-independent units: 64 pixels
    // at ratio 2 span 32 units, as `whole` does.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const QRectF whole(QPointF(0, 0), image.deviceIndependentSize());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(whole, image);
    // SourceAtop keeps the alpha already painted, so the colour lands only where the picture has
    // coverage and clear pixels stay clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(whole, color);
    painter.end();
    return result;
}

QSizeF imageSize(const QImage& image) {
    return QSizeF(image.width(), image.height());
}

QImage makeTypicalBitmapContext(long long width, long long height) {
    // The shift binds first, so a side may be at most 32768; this also makes the casts to int
    // below fit.
    if (width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15)
        return {};
    QImage surface(static_cast<int>(width), static_cast<int>(height),
                   QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    return surface;
}

QImage resize(const QImage& image, QSizeF size) {
    // Converting infinity or NaN to an integer is undefined, so both are refused first.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return {};
    QImage surface = makeTypicalBitmapContext(static_cast<long long>(size.width()),
                                              static_cast<long long>(size.height()));
    if (surface.isNull())
        return {};
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    painter.end();
    return surface;
}

std::vector<std::string> ImageDestination::supportedTypeIdentifiers() {
    std::vector<std::string> types;
    for (const TypeFormat& known : kTypes) {
        if (writable(known.format))
            types.emplace_back(known.type);
    }
    return types;
}

ImageDestination ImageDestination::with(const QString& filePath, const std::string& type,
                                        long long count, const Options& options) {
    ImageDestination destination;
    destination.m_format = formatOf(type);
    if (!writable(destination.m_format) || count < 1 || filePath.isEmpty())
        throw destinationError(Error::couldNotCreateDestination,
                               "Cannot write images of type \"" + type + "\".")
            .setSubject(filePath.toStdString());
    destination.m_filePath = filePath;
    destination.m_count = count;
    destination.m_properties = options;
    return destination;
}

ImageDestination ImageDestination::with(QByteArray* data, const std::string& type, long long count,
                                        const Options& options) {
    ImageDestination destination;
    destination.m_format = formatOf(type);
    if (!writable(destination.m_format) || count < 1 || !data)
        throw destinationError(Error::couldNotCreateDestination,
                               "Cannot write images of type \"" + type + "\".");
    // Only the pointer is kept: the caller's array must outlive finalize().
    destination.m_data = data;
    destination.m_count = count;
    destination.m_properties = options;
    return destination;
}

// Merges rather than replaces: a repeated key takes the new value, other keys stay.
void ImageDestination::setProperties(const Options& properties) {
    for (const auto& [key, value] : properties)
        m_properties[key] = value;
}

// Options are shared by the whole destination and read only in finalize(), so the last value wins:
// quality 80 with the first image and 50 with the second encodes both at 50.
void ImageDestination::addImage(const QImage& image, const Options& options) {
    setProperties(options);
    m_images.push_back(image);
}

void ImageDestination::finalize() {
    if (static_cast<long long>(m_images.size()) < m_count)
        throw destinationError(Error::couldNotFinalizeDestination,
                               "Fewer images were added than the destination was made for.");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, m_format);
    if (const auto quality = m_properties.find("quality"); quality != m_properties.end())
        writer.setQuality(quality->second.toInt());
    if (const auto compression = m_properties.find("compression");
        compression != m_properties.end())
        writer.setCompression(compression->second.toInt());
    if (const auto text = m_properties.find("description"); text != m_properties.end())
        writer.setText("Description", text->second.toString());
    for (const QImage& image : m_images) {
        if (!writer.write(image))
            throw destinationError(Error::couldNotFinalizeDestination,
                                   "The image could not be encoded: " +
                                       writer.errorString().toStdString());
    }
    // Set only by the in-memory with(); null means a file target.
    if (m_data) {
        *m_data = bytes;
        return;
    }
    try {
        // The length is passed explicitly because encoded bytes may contain zeros.
        writeFileAtomically(
            m_filePath.toStdString(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const OVError& error) {
        // Rethrown so that callers meet file failures under the same domain and code as encoding
        // failures, with the path as subject.
        throw destinationError(Error::couldNotFinalizeDestination, error.what())
            .setSubject(m_filePath.toStdString());
    }
}

QByteArray TIFFEncodableImage::encode() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "tiff"))
        throw OVError("ov.TIFFEncodableImage", 1, "Image cannot be represented as TIFF");
    return bytes;
}

TIFFEncodableImage TIFFEncodableImage::decode(const QByteArray& bytes) {
    QImage image;
    // No format is named, so Qt detects it from the content and images other than TIFF decode too.
    if (!image.loadFromData(bytes))
        throw OVError("ov.TIFFEncodableImage", 2, "Cannot decode image data.");
    return {image};
}

} // namespace ov
