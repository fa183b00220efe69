/*
 * Runs the Qt implementation of alerts and open panels against real widgets. Each call returns
 * while its dialog is still up, so the tests find the dialog among the application's top-level
 * widgets, measure it or operate it as a user would, and then read the answer that the callback
 * stored. A pass of a loop ends its dialog before the next begins, because the lookup returns the
 * first visible one. Events are processed after a dialog ends, before the local answer goes out of
 * scope.
 */
#include "appkit/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// The open dialog that is up, with its answer once it has ended.
QFileDialog* openDialog() {
    // A hidden dialog does not count, so one that has ended but is not yet deleted is passed over.
    // Null when none is up.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The alert that is up.
QMessageBox* visibleAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(QtDialogs, AlertsFitTheirTextAndTheScreen) {
    // The run of 300 letters has no space at which a label could wrap.
    const QString longName =
        QStringLiteral("/home/someone/") + QString(300, QLatin1Char('x')) + ".cratewright";
    QStringList manyLines;
    // With 200 lines the text cannot fit a usual screen at its full height.
    for (int line = 0; line < 200; ++line)
        manyLines << QStringLiteral("Line %1 of what went wrong while reading.").arg(line);
    struct Case {
        const char* name;
        ov::Alert alert;
    };
    const Case cases[] = {
        {"short",
         {ov::AlertStyle::warning,
          QStringLiteral("The document could not be opened."),
          QStringLiteral("Permission denied"),
          {}}},
        {"a path longer than the screen is wide",
         {ov::AlertStyle::warning,
          QStringLiteral("The document \u201c%1\u201d could not be opened.").arg(longName),
          QStringLiteral("is a FIFO"),
          {QStringLiteral("OK"), QStringLiteral("Email Support")}}},
        {"an explanation taller than the screen",
         {ov::AlertStyle::critical,
          QStringLiteral("The document could not be opened."),
          manyLines.join(QLatin1Char('\n')),
          {}}},
    };
    ov::QtDialogs dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<int> answer;
        dialogs.runAlert(nullptr, c.alert, [&answer](int button) { answer = button; });
        QMessageBox* box = visibleAlert();
        ASSERT_NE(box, nullptr);
        // The available area leaves out panels and docks, and the frame geometry includes the
        // title bar, so the window has to be reachable as a whole.
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().width() << "x" << box->frameGeometry().height();
        // Every label shows all of its text: wrapped to its width, no taller than it is.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // A wrapped label has a height that follows from its width, so it is checked for
            // height; one that does not wrap is checked for the width of its text.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << label->text().left(40).toStdString();
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width())
                    << label->text().left(40).toStdString();
            }
        }
        // The buttons are on the box, and so on the screen.
        for (const QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                // A button's position is relative to its parent, so it is mapped into the box
                // before the comparison.
                EXPECT_TRUE(
                    box->rect().contains(QRect(button->mapTo(box, QPoint()), button->size())))
                    << button->text().toStdString();
            }
        }
        // Ending the box without pressing a button still has to give an answer.
        box->reject();
        QApplication::processEvents();
        EXPECT_TRUE(answer.has_value());
    }
}

TEST(QtDialogs, TheFilesAndFoldersPanelTakesSelectedFolders) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    // Folder is not empty, so the dialog could also enter it; it has to be returned as the choice
    // instead.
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
        // QFileDialog makes accept protected; the call through QDialog reaches the same virtual
        // function.
        static_cast<QDialog*>(dialog)->accept();
        QApplication::processEvents();
        // For the empty selection the expected answer is none: accept must not have called back.
        EXPECT_EQ(answer, c.answer) << c.selected.join(QLatin1Char(',')).toStdString();
        // A panel that stayed open is ended here, or the next pass would find it.
        if (!answer)
            dialog->reject();
        QApplication::processEvents();
    }
}

// The suppression box is there only when titled, and its state comes with the button pressed.
TEST(QtDialogs, AnAlertsSuppressionBoxReportsWhetherItWasTicked) {
    struct Case {
        QString boxTitle;
        bool tick;
        int button;
    };
    // The button numbers are positions in the alert's list, 0 for Move and 1 for Do Not Move. The
    // last case has no title, hence no box, and must report false.
    const Case cases[] = {
        {QStringLiteral("Do not show this message again"), true, 1},
        {QStringLiteral("Do not show this message again"), false, 0},
        {QString(), false, 1},
    };
    ov::QtDialogs dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxTitle.toStdString() + (c.tick ? " ticked" : ""));
        ov::Alert alert;
        alert.text = QStringLiteral("Move?");
        alert.buttons = {QStringLiteral("Move"), QStringLiteral("Do Not Move")};
        alert.suppressionButtonTitle = c.boxTitle;
        std::optional<std::pair<int, bool>> answer;
        dialogs.runSuppressibleAlert(nullptr, alert, [&answer](int button, bool suppressed) {
            answer = {button, suppressed};
        });
        QMessageBox* box = visibleAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(answer) << "answered before a button was pressed";
        if (c.boxTitle.isEmpty()) {
            EXPECT_EQ(box->checkBox(), nullptr);
        } else {
            ASSERT_NE(box->checkBox(), nullptr);
            EXPECT_EQ(box->checkBox()->text(), c.boxTitle);
            EXPECT_FALSE(box->checkBox()->isChecked());
            box->checkBox()->setChecked(c.tick);
        }
        // The box may order its buttons by the platform's rules, so the button is found by its
        // text and not by its position.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == alert.buttons[c.button])
                button->click();
        }
        QApplication::processEvents();
        EXPECT_EQ(answer, std::make_pair(c.button, c.tick));
    }
}

} // namespace
