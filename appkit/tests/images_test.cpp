/*
 * Checks the bitmap helpers and the image encoders on images built in memory, so no sample files
 * are needed. blackGlyph() supplies a shape whose inside and corners are known. The tests pass it
 * through tinting, resizing and a TIFF round trip, then through destinations that write to a path
 * or a byte array. Failures arrive in two ways: drawing to an empty size gives a null image, while
 * encoding, decoding and destinations throw OVError.
 */
#include "appkit/images.h"
#include "foundation/tests/temp_folder.h"

#include <QPainter>
#include <filesystem>
#include <gtest/gtest.h>

namespace ov {
namespace {

// A black disc on a transparent square.
QImage blackGlyph() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill the corners would not be reliably
    // clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(4, 4, 24, 24));
    return image;
}

TEST(Images, ChoosesBitmapsBySize) {
    // The sizes are out of order and one entry is a null image, which has no bitmap and must be
    // passed over by each choice.
    const ImageRepresentations image = {QImage(64, 64, QImage::Format_ARGB32),
                                        QImage(32, 32, QImage::Format_ARGB32), QImage(),
                                        QImage(128, 128, QImage::Format_ARGB32)};
    EXPECT_EQ(smallestBitmapRep(image)->width(), 32);
    EXPECT_EQ(largestBitmapRep(image)->width(), 128);
    // For 40 x 40 the answer is 64, although 32 is nearer, because 32 would have to be enlarged.
    // Nothing covers 400, so the largest is taken.
    EXPECT_EQ(bitmapRepForSize(image, QSize(40, 40))->width(), 64);
    EXPECT_EQ(bitmapRepForSize(image, QSize(400, 400))->width(), 128);
    const ImageRepresentations vectorOnly = {QImage()};
    EXPECT_FALSE(smallestBitmapRep(vectorOnly));
    EXPECT_FALSE(largestBitmapRep(vectorOnly));
}

TEST(Images, SolidFillKeepsTheShapeInTheNewColour) {
    const QImage tinted = withSolidFill(blackGlyph(), Qt::red);
    ASSERT_EQ(tinted.size(), QSize(32, 32));
    // The disc covers pixels 4 to 27 each way, so (16, 16) lies inside it and both tested corners
    // lie outside.
    EXPECT_EQ(tinted.pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(tinted.pixelColor(31, 31).alpha(), 0);
}

TEST(Images, ResizeDropsFractions) {
    const QImage resized = resize(blackGlyph(), QSizeF(16.7, 8.2));
    EXPECT_EQ(resized.size(), QSize(16, 8));
    EXPECT_EQ(imageSize(resized), QSizeF(16, 8));
    EXPECT_TRUE(resize(blackGlyph(), QSizeF(0, 10)).isNull());
    EXPECT_TRUE(makeTypicalBitmapContext(0, 4).isNull());
}

TEST(Images, TIFFRoundTripAndDamagedData) {
    const QImage glyph = blackGlyph();
    const QByteArray tiff = TIFFEncodableImage{glyph}.encode();
    EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM")) << "TIFF magic";
    // QImage equality is false when the formats differ, so the decoded image is brought to the
    // glyph's format first.
    const QImage back = TIFFEncodableImage::decode(tiff).image.convertToFormat(glyph.format());
    EXPECT_EQ(back, glyph);
    try {
        (void)TIFFEncodableImage::decode("no image at all");
        ADD_FAILURE() << "decoding garbage must throw";
    } catch (const OVError& error) {
        EXPECT_EQ(error.description(), "Cannot decode image data.");
    }
    EXPECT_THROW((void)TIFFEncodableImage{QImage()}.encode(), OVError);
}

TEST(Images, DestinationsWriteFilesAndReportFailures) {
    test::TempFolder folder("cw-appkit-images");
    const QString path = QString::fromStdString((folder.path() / "glyph.tiff").string());
    auto destination = ImageDestination::with(path, "public.tiff", 1);
    destination.addImage(blackGlyph());
    destination.finalize();
    EXPECT_EQ(QImage(path).size(), QSize(32, 32));

    QByteArray png;
    // The destination is given the address of png, so the array is declared first and outlives it.
    auto inMemory = ImageDestination::with(&png, "public.png", 1);
    // A refused finalize leaves the destination usable: the same object takes an image and
    // finishes below.
    EXPECT_THROW(inMemory.finalize(), OVError) << "no image added yet";
    inMemory.addImage(blackGlyph());
    inMemory.finalize();
    EXPECT_TRUE(png.startsWith("\x89PNG"));

    // The folder "missing" is never created. Making the destination and adding an image still
    // succeed; the error comes from finalize().
    auto unwritable = ImageDestination::with(
        QString::fromStdString((folder.path() / "missing" / "x.png").string()), "public.png", 1);
    unwritable.addImage(blackGlyph());
    try {
        unwritable.finalize();
        ADD_FAILURE() << "an unwritable folder must fail";
    } catch (const OVError& error) {
        EXPECT_EQ(error.code(),
                  static_cast<int>(ImageDestination::Error::couldNotFinalizeDestination));
    }
    // An unknown type is refused as early as with(), before an image is added.
    EXPECT_THROW((void)ImageDestination::with(&png, "com.example.nothing", 1), OVError);
    const auto types = ImageDestination::supportedTypeIdentifiers();
    EXPECT_NE(std::find(types.begin(), types.end(), "public.tiff"), types.end());
}

} // namespace
} // namespace ov
