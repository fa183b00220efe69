// Saves a PNG of the whole screen of the X display in $DISPLAY, or of one window of it: the
// end-to-end test's camera.
// Usage: screen_grab OUTPUT.png [WINDOW-ID]. Exits 1 when the screen cannot be grabbed or the file
// written.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: screen_grab OUTPUT.png [WINDOW-ID]\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    bool valid = true;
    const WId window = argc == 3 ? QByteArray(argv[2]).toULongLong(&valid, 0) : 0;
    if (!valid)
        return 2;
    const QPixmap shot = screen->grabWindow(window);
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
