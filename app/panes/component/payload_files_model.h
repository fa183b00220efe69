// The rows of a component's payload list as an item model: one row per payload file of the
// component (a copy), then one add row (also without a component). Showing a new value of the
// same component changes only the rows concerned, matched by file uid (KeyedListModel): removed
// files leave with rowsRemoved, new ones arrive with rowsInserted, changed ones report
// dataChanged, and an equal value reports nothing. Only a different component (or files put in
// another order) resets the model.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/model/pkg_component.h"
#include "appkit/keyed_list_model.h"

#include <optional>
#include <string>

namespace cw {

class PayloadFilesModel : public ov::KeyedListModel<PkgComponentFile> {
    Q_OBJECT

public:
    explicit PayloadFilesModel(QObject* parent = nullptr);
    ~PayloadFilesModel() override;

    // The uid of the component shown; none without one.
    [[nodiscard]] const std::optional<std::string>& componentUID() const { return m_componentUID; }
    // Shows the files of `component`, reporting only what differs from the files shown.
    void setComponent(const std::optional<PkgComponent>& component);

    // The file of `row`; null for the add row or a row outside the model.
    [[nodiscard]] const PkgComponentFile* file(int row) const;
    // The row of the file `uid`; -1 when no row shows it. Constant time.
    [[nodiscard]] int rowOf(const std::string& uid) const;
    [[nodiscard]] int addRow() const;

    // The name a row shows for its file: the source's last path component ("?" without one).
    [[nodiscard]] static std::string displayName(const PkgComponentFile& file);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the file's name; tool tip: its source path.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::optional<std::string> m_componentUID;
};

} // namespace cw
