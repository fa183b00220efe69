// Turns the user guide, written in Markdown, into the PDF the application's Help opens.
// Usage: make_user_guide GUIDE.md OUTPUT.pdf — runs at build time on the offscreen platform.
// Exit status 0 on success; 1 with a message on standard error naming the file that failed.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: make_user_guide GUIDE.md OUTPUT.pdf\n", stderr);
        return 1;
    }
    QFile guide(arguments[1]);
    if (!guide.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(arguments[1]), qPrintable(guide.errorString()));
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(guide.readAll()));
    QFont font = document.defaultFont();
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QStringLiteral("code, pre { font-family: monospace; }"));

    // Written beside the destination and renamed into place, so a failed run leaves no
    // half-written guide behind.
    QSaveFile output(arguments[2]);
    if (!output.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(arguments[2]),
                     qPrintable(output.errorString()));
        return 1;
    }
    {
        QPdfWriter pdf(&output);
        pdf.setTitle(QStringLiteral("Cratewright User Guide"));
        pdf.setCreator(QStringLiteral("Cratewright"));
        // The text document keeps 2 cm margins of its own when it prints.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        document.print(&pdf);
    }
    if (!output.commit()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(arguments[2]),
                     qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
