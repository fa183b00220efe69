/*
 * Runs the background picture step against a real project folder and working tree and reads the
 * results back from disk. The fixture's pictures are of one colour, so a single pixel tells which
 * source a written file came from. A test calls prepare() for an operation with its folders
 * created, then setBackgroundImage(), and then checks the PNG files, the log or the thrown
 * BuildError. The cases cover pictures that are written, no picture set, and a light picture that
 * cannot be used.
 */
#include "app/build/build_error.h"
#include "app/build/window_background.h"
#include "build_test_support.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace cw {
namespace {

using namespace testing_support;

// A project folder with pictures of one colour each, and a working tree to write into.
class WindowBackgroundTest : public ::testing::Test {
protected:
    // The sources differ in format as well as colour, so a correct result also shows that JPEG and
    // TIFF input was converted to PNG.
    void SetUp() override {
        savePicture("light.png", Qt::red, "PNG");
        savePicture("dark.jpg", Qt::blue, "JPEG");
        savePicture("dark.tiff", Qt::green, "TIFF");
        // This file exists and has a picture's extension but holds plain text, so its reference
        // resolves and the failure comes at decoding.
        writeFile(project / "notes.png", "not a picture");
    }

    // The 8 by 6 size is what written() expects back, since the step keeps a picture's own size.
    void savePicture(const std::string& name, Qt::GlobalColor colour, const char* format) {
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(QString::fromStdString((project / name).string()), format))
            << name;
    }

    PkgFileReference ref(const std::string& path) { return PkgFileReference(path, project.path()); }

    // The folders are created here because setBackgroundImage() writes into Resources without
    // making it, and the tests ask whether that folder is empty.
    std::shared_ptr<BuildInstallerOperation> prepare(std::optional<PkgFileReference> light,
                                                     std::optional<PkgFileReference> dark,
                                                     bool dimmed) {
        auto installer = installerWith({component("aaaaaaaaaa", "App")});
        installer->windowOptions.backgroundImageFile = std::move(light);
        installer->windowOptions.darkBackgroundImageFile = std::move(dark);
        installer->windowOptions.backgroundImageDimmed = dimmed;
        auto operation = operationFor(installer, temporary.path(), log);
        operation->createTemporaryFolders();
        return operation;
    }

    // The colour and opacity at the middle of a written picture.
    static QColor written(const fs::path& path) {
        QImage picture(QString::fromStdString(path.string()));
        EXPECT_FALSE(picture.isNull()) << path;
        EXPECT_EQ(picture.size(), QSize(8, 6)) << path;
        // An invalid colour stands in for an unreadable file, so the test can go on after the
        // failure above instead of reading a pixel of a null image.
        return picture.isNull() ? QColor() : picture.pixelColor(4, 3);
    }

    TempDir project;
    TempDir temporary;
    std::shared_ptr<BuildLog> log = quietLog();
};

TEST_F(WindowBackgroundTest, WritesBothPicturesFromWhatIsSet) {
    struct Case {
        std::string name;
        std::optional<std::string> light;
        std::optional<std::string> dark;
        bool dimmed;
        QColor lightColour;
        QColor darkColour;
    };
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
    // With one reference missing, both expected colours come from the other one: a lone light.png
    // must give red twice.
    const std::vector<Case> cases = {
        {"both set", "light.png", "dark.jpg", false, red, blue},
        {"only light", "light.png", std::nullopt, false, red, red},
        {"only dark, a TIFF", std::nullopt, "dark.tiff", false, green, green},
        {"dimmed", "light.png", "dark.tiff", true, red, green},
    };
    for (const Case& c : cases) {
        auto operation = prepare(c.light ? std::optional(ref(*c.light)) : std::nullopt,
                                 c.dark ? std::optional(ref(*c.dark)) : std::nullopt, c.dimmed);
        setBackgroundImage(*operation);
        const fs::path resources = operation->temporaryFolderURL() / "Resources";
        const QColor light = written(resources / "Background.png");
        const QColor dark = written(resources / "Background-Dark.png");
        // JPEG is lossy: compare colours with a little room.
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
                   std::abs(a.blue() - b.blue()) < 8;
        };
        EXPECT_TRUE(near(light, c.lightColour)) << c.name << ": " << light.name().toStdString();
        EXPECT_TRUE(near(dark, c.darkColour)) << c.name << ": " << dark.name().toStdString();
        // Dimming draws at 0.4 opacity over transparency, so the alpha is 0.4 * 255 = 102; an
        // undimmed picture stays at 255. The expected colours are the same either way, because
        // pixelColor() returns them without the premultiplied alpha.
        const int alpha = c.dimmed ? 102 : 255;
        EXPECT_NEAR(light.alpha(), alpha, 1) << c.name;
        EXPECT_NEAR(dark.alpha(), alpha, 1) << c.name;
    }
}

TEST_F(WindowBackgroundTest, WritesNothingWithoutPicturesButFinishesTheStep) {
    // Dimming is on to show that the option by itself does not cause a file to be written.
    auto operation = prepare(std::nullopt, std::nullopt, true);
    setBackgroundImage(*operation);
    EXPECT_TRUE(fs::is_empty(operation->temporaryFolderURL() / "Resources"));
    EXPECT_TRUE(
        log->output().ends_with("- Setting Background Image\n" + std::string(55, '-') + "\nDone\n"))
        << log->output();
}

TEST_F(WindowBackgroundTest, ReportsPicturesThatCannotBeUsed) {
    struct Case {
        std::string name;
        PkgFileReference light;
        BuildError::Kind kind;
        std::string message;
    };
    // For the generic kind, message holds the whole error text; for fileDoesNotExist it holds just
    // the item name.
    const std::vector<Case> cases = {
        {"not a picture", ref("notes.png"), BuildError::Kind::generic,
         "The background image file notes.png could not be opened as an image."},
        // A file that has gone is named by its path.
        {"deleted, so the reference still resolves", ref("gone.png"), BuildError::Kind::generic,
         "The background image file gone.png could not be opened as an image. There is no file "
         "at " +
             (project.path() / "gone.png").string() + "."},
        {"a relative path in a project never saved", PkgFileReference("pictures/light.png"),
         BuildError::Kind::fileDoesNotExist, "light.png"},
    };
    for (const Case& c : cases) {
        // The dark picture is fine; the light one ends the step first.
        auto operation = prepare(c.light, ref("dark.jpg"), false);
        try {
            setBackgroundImage(*operation);
            // Reached when the step ends without throwing; without it such a case would skip the
            // catch block and its checks unnoticed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const BuildError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            if (c.kind == BuildError::Kind::fileDoesNotExist) {
                EXPECT_EQ(error.itemName(), c.message);
                EXPECT_EQ(error.itemKind(), "background image file");
            } else {
                EXPECT_EQ(error.message(), c.message);
            }
        }
        // Both pictures are made before the first write, so a failure leaves no half-finished pair
        // behind.
        EXPECT_TRUE(fs::is_empty(operation->temporaryFolderURL() / "Resources")) << c.name;
    }
}

} // namespace
} // namespace cw
