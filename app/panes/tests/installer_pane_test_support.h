// Test support for the installer panes: a document window on the offscreen platform with one
// pane in front, and the user's gestures on that pane's controls, found by object name.
// Header only: every *_test.cpp of this folder is one test binary.
#pragma once

#include "app/shell/tests/document_window_test_support.h"
#include "foundation/undo_manager.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace cw::test {

class InstallerPaneTest : public DocumentWindowTest {
protected:
    // Opens the window and selects the sidebar's row `row` ("installer", "choices", "script",
    // "window"), which brings the pane of `slot` to the front, as a user's click does.
    template <class Pane>
    Pane& showPane(PIDocMainContainerViewController::Slot slot, const std::string& row) {
        openWindow();
        select(row);
        settle();
        auto* pane = dynamic_cast<Pane*>(m_window->pane(slot));
        EXPECT_NE(pane, nullptr);
        EXPECT_EQ(m_window->mainContainerViewController()->selectedPane(), pane);
        return *pane;
    }

    template <class Widget> Widget& control(QWidget& pane, const char* name) {
        auto* widget = pane.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    // Types `text` into the field and ends the editing, as Return or leaving the field does.
    void type(QWidget& pane, const char* field, const QString& text) {
        QLineEdit& edit = control<QLineEdit>(pane, field);
        edit.setText(text);
        emit edit.editingFinished();
        endTurn();
    }
    void click(QWidget& pane, const char* button) {
        control<QAbstractButton>(pane, button).click();
        endTurn();
    }
    // Closes the undo group of this turn of the event loop, as the application does.
    static void endTurn() {
        ov::UndoManager::endAutomaticGroups();
        settle();
    }
    void undo() {
        endTurn();
        m_document->undoManager().undo();
        settle();
    }
    void redo() {
        endTurn();
        m_document->undoManager().redo();
        settle();
    }
    [[nodiscard]] PkgInstaller& installer() const { return m_document->installer(); }

    // Whether the user sees all of `widget`: it is shown, lies inside the window, and neither a
    // scrolling area nor a parent cuts any of it off.
    [[nodiscard]] bool shownWhole(const QWidget& widget) const {
        if (!widget.isVisible())
            return false;
        const QRect inWindow(widget.mapTo(m_window, QPoint(0, 0)), widget.size());
        return m_window->rect().contains(inWindow) &&
               widget.visibleRegion().boundingRect() == widget.rect();
    }
};

} // namespace cw::test
