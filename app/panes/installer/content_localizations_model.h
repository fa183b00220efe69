// The localizations table of a content document's pane as an item model: one row per
// ContentLocalizationItem, keyed by its code, so that a new value of the content file changes
// only the rows that differ (KeyedListModel). Column 0 is the localization's name with a box
// ticked while the code is in use; column 1 the kind of its file (the file's extension), or a
// red warning mark for a code in use without an existing file. The placeholder row reads "None".
//
// Ticking or clearing a box asks the owner (checkHandler) to decide; the rows change when the
// committed value is shown.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/panes/installer/content_localizations.h"
#include "appkit/keyed_list_model.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>

namespace cw {

struct ContentLocalizationRow {
    ContentLocalizationItem item;
    QString name;
    bool ticked = false;
    // The extension of the row's existing file; empty without one.
    QString kind;
    // In use without an existing file.
    bool missingFile = false;
    // The localizations' files are of more than one type: every kind shows red.
    bool mixedTypes = false;
    friend bool operator==(const ContentLocalizationRow&, const ContentLocalizationRow&) = default;
};

class ContentLocalizationsModel : public ov::KeyedListModel<ContentLocalizationRow> {
public:
    explicit ContentLocalizationsModel(QObject* parent = nullptr);

    // The colour of the placeholder and of the kinds of files of one type.
    void setPlaceholderColor(const QColor& color) { m_placeholderColor = color; }
    // The box of row `row` was clicked.
    std::function<void(int row)> checkHandler;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QColor m_placeholderColor;
    QIcon m_missingFileIcon;
};

} // namespace cw
