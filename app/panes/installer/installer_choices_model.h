// The components of the installer choices pane as an item model, one row per component keyed by
// its uid: column 0 is the component's box in a standard install (its name, checkable), column 1
// its description. A new component list changes only the rows that differ (KeyedListModel).
//
// Without a choice (customisation never allowed, or fewer than two components) every box shows
// checked and is disabled, whatever is stored. Setting a box or a description asks the owner
// (the handlers) to commit it; the rows change when the committed value is shown.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "appkit/keyed_list_model.h"

#include <functional>
#include <optional>
#include <string>

namespace cw {

struct InstallerChoiceRow {
    std::string uid;
    std::string name;
    bool selectedByDefault = true;
    std::optional<std::string> description;
    friend bool operator==(const InstallerChoiceRow&, const InstallerChoiceRow&) = default;
};

class InstallerChoicesModel : public ov::KeyedListModel<InstallerChoiceRow> {
public:
    enum Column { checkboxColumn = 0, descriptionColumn = 1 };

    explicit InstallerChoicesModel(QObject* parent = nullptr);

    // Whether the boxes are choices; changing it changes every row's box.
    [[nodiscard]] bool choices() const { return m_choices; }
    void setChoices(bool choices);

    // The user ticked or cleared the box of component `uid`.
    std::function<void(const std::string& uid, bool selectedByDefault)> checkHandler;

    // Column 0: display the name, check state the box. Column 1: display and edit the
    // description (empty without one), the user role the name, and both as accessible text.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    bool m_choices = false;
};

} // namespace cw
