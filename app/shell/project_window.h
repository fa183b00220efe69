// The window of a project document (a plain stand-in until the full document window exists): the
// document's name and edited mark, the installer's name (editable, undoable) and its components.
//
// Thread rules: GUI thread only. The window only shows the model and calls project commands.
#pragma once

#include "appkit/document_window.h"
#include "foundation/notification_center.h"

class QLabel;
class QLineEdit;

namespace cw {

class PIDocument;

class ProjectWindow : public ov::DocumentWindow {
    Q_OBJECT

public:
    explicit ProjectWindow(PIDocument* document);
    ~ProjectWindow() override;

    // Shows the model's current state.
    void refresh();

private:
    PIDocument* m_document;
    QLabel* m_nameLabel;
    QLabel* m_stateLabel;
    QLineEdit* m_installerName;
    QLabel* m_components;
    ov::ObservationToken m_nameObservation;
    ov::ObservationToken m_componentsObservation;
};

} // namespace cw
