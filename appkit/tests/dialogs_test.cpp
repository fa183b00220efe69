#include "appkit/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The open dialog that is up, with its answer once it has ended.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(QtDialogs, TheFilesAndFoldersPanelTakesSelectedFolders) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("Folder/inside")));
    QFile file(root.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QStringList selected;              // empty: nothing typed or selected
        std::optional<QStringList> answer; // none: the panel stays open
    };
    const Case cases[] = {
        {{QStringLiteral("Folder")}, QStringList{root.filePath(QStringLiteral("Folder"))}},
        {{QStringLiteral("file.txt")}, QStringList{root.filePath(QStringLiteral("file.txt"))}},
        // The folder on show is not a choice of its own.
        {{}, std::nullopt},
    };
    ov::QtDialogs dialogs;
    for (const Case& c : cases) {
        std::optional<QStringList> answer;
        ov::OpenPanelOptions options;
        options.directory = folder.path();
        options.chooseFilesAndFolders = true;
        options.prompt = QStringLiteral("Choose");
        dialogs.runOpenPanel(nullptr, options,
                             [&answer](const QStringList& paths) { answer = paths; });
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
        for (const QString& name : c.selected)
            dialog->selectFile(name);
        static_cast<QDialog*>(dialog)->accept();
        QApplication::processEvents();
        EXPECT_EQ(answer, c.answer) << c.selected.join(QLatin1Char(',')).toStdString();
        if (!answer)
            dialog->reject();
        QApplication::processEvents();
    }
}

} // namespace
