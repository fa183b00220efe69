/*
 * Checks that a keyed list model turns a new set of rows into the smallest fitting reports instead
 * of resetting each time. Two small models differ in their key: the whole text, or the part before
 * "=". The tests set the starting rows first, record the reports of a second change through
 * modelReports(), then compare both the reports and the final rows. In the reports "~1" is a
 * change of row 1, "-1-2" a removal and "+1-2" an insertion of rows 1 to 2.
 */
#include "appkit/keyed_list_model.h"
#include "appkit/tests/model_reports.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::modelReports;

// Rows keyed by their value, as lists without uids are.
class Words : public KeyedListModel<std::string> {
public:
    Words() : KeyedListModel([](const std::string& word) { return word; }) {}
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        // The row pointer is tested before use, so a row without a value gives an empty QVariant.
        const std::string* word = rowValue(index.row());
        return word && role == Qt::DisplayRole ? QString::fromStdString(*word) : QVariant();
    }
};

// Rows keyed by a uid: "uid=value".
class Entries : public KeyedListModel<std::string> {
public:
    // "1=a" has the key "1". A row without "=" would be its own key, since substr then takes the
    // whole text.
    Entries()
        : KeyedListModel([](const std::string& row) { return row.substr(0, row.find('=')); }) {}
    [[nodiscard]] QVariant data(const QModelIndex&, int) const override { return {}; }
};

TEST(KeyedListModel, ReportsOnlyTheRowsThatDiffer) {
    using Rows = std::vector<std::string>;
    struct Case {
        const char* what;
        Rows start;
        Rows next;
        std::string reported;
    };
    // With the text as key, an edit also changes the key, yet a swap at the same place counts as a
    // change. Insertions are numbered as they happen: b, d becomes a, b, d after "+0-0", so c goes
    // in at row 2 and e at row 4. Kept keys in a new order give a reset.
    const std::vector<Case> words = {
        {"equal", {"a", "b", "c"}, {"a", "b", "c"}, ""},
        {"one edited in place", {"a", "b", "c"}, {"a", "x", "c"}, "~1"},
        {"two edited in place", {"a", "b", "c", "d"}, {"a", "x", "y", "d"}, "~1 ~2"},
        {"one removed", {"a", "b", "c"}, {"a", "c"}, "-1-1"},
        {"one inserted", {"a", "c"}, {"a", "b", "c"}, "+1-1"},
        {"a repeat removed", {"a", "b", "b", "c"}, {"a", "b", "c"}, "-2-2"},
        {"a repeat added", {"a", "b"}, {"a", "b", "b"}, "+2-2"},
        {"sorted in with a drop", {"b", "d"}, {"a", "b", "c", "d", "e"}, "+0-0 +2-2 +4-4"},
        {"emptied", {"a", "b"}, {}, "-0-1"},
        {"filled", {}, {"a", "b"}, "+0-1"},
        {"reordered", {"a", "b", "c"}, {"b", "a", "c"}, "reset"},
    };
    for (const Case& entry : words) {
        Words model;
        model.setRows(entry.start);
        EXPECT_EQ(modelReports(model, [&] { model.setRows(entry.next); }), entry.reported)
            << entry.what;
        EXPECT_EQ(model.rows(), entry.next) << entry.what;
    }
    // In the second case the removal comes first, and the change is then numbered in the shortened
    // list.
    const std::vector<Case> entries = {
        {"a value changed", {"1=a", "2=b"}, {"1=a", "2=x"}, "~1"},
        {"removed and changed", {"1=a", "2=b", "3=c"}, {"1=x", "3=c"}, "-1-1 ~0"},
        {"a uid replaced in place", {"1=a", "2=b", "3=c"}, {"1=a", "4=b", "3=c"}, "~1"},
    };
    for (const Case& entry : entries) {
        Entries model;
        model.setRows(entry.start);
        EXPECT_EQ(modelReports(model, [&] { model.setRows(entry.next); }), entry.reported)
            << entry.what;
        EXPECT_EQ(model.rows(), entry.next) << entry.what;
        // Each key is one character long here, so the first character is enough to look the row up
        // again.
        for (std::size_t row = 0; row < entry.next.size(); ++row)
            EXPECT_EQ(model.rowOfKey(entry.next[row].substr(0, 1)), static_cast<int>(row))
                << entry.what;
    }
}

// A range is compared and reported on its own, at its place among the rows around it.
TEST(KeyedListModel, ReplacesARangeReportingOnlyItsRows) {
    using Rows = std::vector<std::string>;
    // Reported rows count from the start of the model, not of the range: the new "9=i" is second
    // in a range that begins at 2, so it is row 3. A reorder inside the range still resets the
    // model.
    const struct {
        const char* what;
        int first;
        int count;
        Rows range;
        std::string reported;
        Rows rows;
    } cases[] = {
        {"one inserted",
         2,
         2,
         {"2=c", "9=i", "3=d"},
         "+3-3",
         {"0=a", "1=b", "2=c", "9=i", "3=d", "4=e"}},
        {"one removed, one changed", 1, 3, {"1=x", "3=d"}, "-2-2 ~1", {"0=a", "1=x", "3=d", "4=e"}},
        {"edited in place", 4, 1, {"8=h"}, "~4", {"0=a", "1=b", "2=c", "3=d", "8=h"}},
        {"emptied", 1, 2, {}, "-1-2", {"0=a", "3=d", "4=e"}},
        {"reordered", 1, 2, {"2=c", "1=b"}, "reset", {"0=a", "2=c", "1=b", "3=d", "4=e"}},
    };
    for (const auto& test : cases) {
        Entries model;
        model.setRows({"0=a", "1=b", "2=c", "3=d", "4=e"});
        EXPECT_EQ(
            modelReports(model, [&] { model.replaceRows(test.first, test.count, test.range); }),
            test.reported)
            << test.what;
        EXPECT_EQ(model.rows(), test.rows) << test.what;
        // Rows behind the range are checked too: in the first case "4=e" moves from row 4 to row
        // 5, and its key must follow.
        for (std::size_t row = 0; row < test.rows.size(); ++row)
            EXPECT_EQ(model.rowOfKey(test.rows[row].substr(0, 1)), static_cast<int>(row))
                << test.what;
    }
}

} // namespace
} // namespace ov
