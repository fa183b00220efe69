// A list model over a vector of row values that follows a new vector without a reset: rows are
// matched by a key (a uid, or the value itself for lists without one), so removed rows leave with
// rowsRemoved, new ones arrive with rowsInserted, rows whose value changed report dataChanged and
// an equal vector reports nothing. A run of rows replaced by as many rows with other keys (the
// edit of one entry of a list keyed by value) is a change of those rows. Only rows put in another
// order need a reset.
//
// Keys need not be unique: repeated keys are told apart by their occurrence. Rows are compared
// with ==. A model may show its rows in more than one column; a changed row is reported across
// all of them.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include <QAbstractListModel>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

// How rows with the keys `shown` become rows with the keys `wanted` (both with their repeats
// already told apart): runs of shown rows [first, last] to remove, from the last run to the
// first; then runs of wanted rows [from, from + count) to insert at row `from`, in order. The
// rows left are wanted's, each at its place, to compare by value. None when rows moved.
struct KeyedRowChanges {
    std::vector<std::pair<int, int>> removals;
    std::vector<std::pair<int, int>> insertions;
};
[[nodiscard]] std::optional<KeyedRowChanges> keyedRowChanges(std::span<const std::string> shown,
                                                             std::span<const std::string> wanted);

// `keys` with every repeat of a key made distinct by its occurrence.
[[nodiscard]] std::vector<std::string> distinctKeys(std::vector<std::string> keys);

template <class Row> class KeyedListModel : public QAbstractListModel {
public:
    using KeyOf = std::function<std::string(const Row&)>;

    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; }
    // The row value of `row`; null outside the rows.
    [[nodiscard]] const Row* rowValue(int row) const {
        return row < 0 || row >= static_cast<int>(m_rows.size())
                   ? nullptr
                   : &m_rows[static_cast<std::size_t>(row)];
    }
    // The first row with key `key`; -1 when none has it. Constant time.
    [[nodiscard]] int rowOfKey(const std::string& key) const {
        if (m_index.size() != m_keys.size()) {
            m_index.clear();
            for (std::size_t row = 0; row < m_keys.size(); ++row)
                m_index.emplace(m_keys[row], static_cast<int>(row));
        }
        const auto found = m_index.find(key);
        return found == m_index.end() ? -1 : found->second;
    }

    // Shows `rows`, reporting only what differs from the rows shown.
    void setRows(std::vector<Row> rows) {
        replaceRows(0, static_cast<int>(m_rows.size()), std::move(rows));
    }
    // Shows `rows` in place of the `count` rows from `first`, reporting only what differs there:
    // the work and the reports are those of the range, whatever the length of the list. The keys
    // of `rows` must not occur outside the range (repeats are told apart within it only).
    void replaceRows(int first, int count, std::vector<Row> rows) {
        std::vector<std::string> keys = keysOf(rows);
        const std::optional<KeyedRowChanges> changes =
            keyedRowChanges(std::span<const std::string>(m_keys).subspan(
                                static_cast<std::size_t>(first), static_cast<std::size_t>(count)),
                            keys);
        if (!changes) {
            std::vector<Row> all;
            all.reserve(capacityFor(m_rows.size() - static_cast<std::size_t>(count) + rows.size()));
            all.insert(all.end(), m_rows.begin(), m_rows.begin() + first);
            all.insert(all.end(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
            all.insert(all.end(), m_rows.begin() + first + count, m_rows.end());
            resetRows(std::move(all));
            return;
        }
        for (const auto& [firstRemoved, lastRemoved] : changes->removals) {
            const int from = first + firstRemoved;
            const int to = first + lastRemoved;
            beginRemoveRows({}, from, to);
            m_rows.erase(m_rows.begin() + from, m_rows.begin() + to + 1);
            m_keys.erase(m_keys.begin() + from, m_keys.begin() + to + 1);
            m_index.clear();
            endRemoveRows();
        }
        for (const auto& [from, inserted] : changes->insertions) {
            const int at = first + from;
            beginInsertRows({}, at, at + inserted - 1);
            const std::size_t needed = m_rows.size() + static_cast<std::size_t>(inserted);
            if (needed > m_rows.capacity()) {
                m_rows.reserve(capacityFor(needed));
                m_keys.reserve(capacityFor(needed));
            }
            m_rows.insert(m_rows.begin() + at, rows.begin() + from, rows.begin() + from + inserted);
            m_keys.insert(m_keys.begin() + at, keys.begin() + from, keys.begin() + from + inserted);
            m_index.clear();
            endInsertRows();
        }
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const std::size_t shown = static_cast<std::size_t>(first) + row;
            if (m_rows[shown] == rows[row])
                continue;
            m_rows[shown] = std::move(rows[row]);
            if (m_keys[shown] != keys[row]) {
                m_keys[shown] = std::move(keys[row]);
                m_index.clear();
            }
            emitRowChanged(shown);
        }
    }
    // Shows `value` in row `row` (which keeps its key), reporting it when it differs.
    void setRow(int row, Row value) {
        if (!rowValue(row) || m_rows[static_cast<std::size_t>(row)] == value)
            return;
        m_rows[static_cast<std::size_t>(row)] = std::move(value);
        emitRowChanged(static_cast<std::size_t>(row));
    }
    // Shows `rows` with a reset. Rows made with room for capacityFor() of them keep it.
    void resetRows(std::vector<Row> rows) {
        beginResetModel();
        m_keys = keysOf(rows);
        m_rows = std::move(rows);
        m_index.clear();
        endResetModel();
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_columns;
    }
    [[nodiscard]] QModelIndex index(int row, int column = 0,
                                    const QModelIndex& parent = {}) const override {
        return this->hasIndex(row, column, parent) ? this->createIndex(row, column) : QModelIndex();
    }

protected:
    // The room kept for `rows` rows: an eighth more, so that adding a few rows to a long list
    // neither moves every row shown to new memory nor has that memory touched anew.
    [[nodiscard]] static std::size_t capacityFor(std::size_t rows) { return rows + rows / 8 + 8; }

    // Rows keyed by `keyOf`, shown in `columns` columns.
    explicit KeyedListModel(KeyOf keyOf, QObject* parent = nullptr, int columns = 1)
        : QAbstractListModel(parent), m_keyOf(std::move(keyOf)), m_columns(columns) {}

private:
    void emitRowChanged(std::size_t row) {
        emit this->dataChanged(index(static_cast<int>(row), 0),
                               index(static_cast<int>(row), m_columns - 1));
    }
    [[nodiscard]] std::vector<std::string> keysOf(const std::vector<Row>& rows) const {
        std::vector<std::string> keys;
        keys.reserve(capacityFor(rows.size()));
        for (const Row& row : rows)
            keys.push_back(m_keyOf(row));
        return distinctKeys(std::move(keys));
    }

    KeyOf m_keyOf;
    int m_columns;
    std::vector<Row> m_rows;
    std::vector<std::string> m_keys;
    // Key → first row; rebuilt on the first lookup after the keys changed.
    mutable std::unordered_map<std::string, int> m_index;
};

} // namespace ov
