// Long random sequences of the user's operations checked against a small
// reference model after every step: Import, Satellite selection, Numbering,
// grid edits of ChNo, row deletions and Export.

#include "../bench/Generator.h"
#include "Fixtures.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using fixtures::ChlistBuilder;
using fixtures::WorkDir;

namespace {

// windows-1251 bytes of a few names that share letters in both cases,
// Ё and Е, and nothing at all.
const char *const kNames[] = {"a", "A", "b", "B", "\xA8\xE6", "\xE5\xE6", "\xC5\xC6", "z", "", "ab", "Ab"};
// Matches kNames index for index: ModelRow::name picks the bytes written to the file from one
// array and the text expected back from the other, so an entry added to one needs its partner at
// the same place here.
const QString kDecoded[] = {"a", "A", "b", "B", "Ёж", "еж", "ЕЖ", "z", "", "ab", "Ab"};

// Gives the key by which the model orders names. Upper-casing first turns ё into Ё, so the single
// replacement of Ё by Е covers both cases: "Ёж", "еж" and "ЕЖ" all become "ЕЖ" and tie, and file
// order then decides between them.
QString folded(const QString &name)
{
    QString key = name.toUpper();
    key.replace(QChar(0x0401), QChar(0x0415));
    return key;
}

struct ModelRow {
    // Keeps its value when other rows are deleted, so it stops being an index into Model::rows
    // after the first deletion.
    int order; // position in the imported file
    std::uint16_t satNo;
    bool active;
    int name; // index into kNames
    // Empty means a blank cell, which the export writes as 0xFFFF. Import is expected to leave it
    // empty whatever number the record holds.
    std::optional<double> chNo;
    // The row's raw bytes as imported, kept so that an export can be predicted with nothing but
    // the number field changed.
    QByteArray record;
};

struct Model {
    bool imported = false;
    QByteArray header;
    std::vector<std::pair<std::uint16_t, int>> satellites; // number, name, in name order
    std::vector<ModelRow> rows;                            // in file order
    // The satellite selected last. The filter takes effect when this is set and `filtered` is
    // true, so an export made before any selection still leaves every row in view.
    std::optional<std::uint16_t> filterSat;
    bool filtered = false;

    // The channel view: rows passing the filter, by name, ties in file order.
    std::vector<ModelRow *> view()
    {
        // The pointers lead into `rows`, so a caller can change a row through them, but they do
        // not survive an erase from `rows` or an assignment to the model.
        std::vector<ModelRow *> result;
        for (ModelRow &row : rows)
            if (!filtered || !filterSat || (row.satNo == *filterSat && row.active))
                result.push_back(&row);
        std::stable_sort(result.begin(), result.end(), [](const ModelRow *a, const ModelRow *b) {
            return folded(kDecoded[a->name]) < folded(kDecoded[b->name]);
        });
        return result;
    }
};

struct Step {
    QByteArray file;
    Model model;
};

// A small random list: three satellites, up to 30 channels.
QByteArray randomFile(bench::Random &random, std::vector<ModelRow> &rows,
                      std::vector<std::pair<std::uint16_t, int>> &sats)
{
    ChlistBuilder builder;
    sats.clear();
    rows.clear();
    // The satellites get numbers 300, 301 and 302. Names are drawn independently and may repeat or
    // be empty, which puts ties into the satellite grid too.
    for (int k = 0; k < 3; ++k) {
        const int name = int(random.below(std::size(kNames)));
        builder.satellite(std::size_t(k), std::uint16_t(300 + k), kNames[name]);
        sats.emplace_back(std::uint16_t(300 + k), name);
    }
    // Brings the satellites from slot order into the order expected of the grid. The sort must be
    // stable so that names with equal keys stay in slot order.
    std::stable_sort(sats.begin(), sats.end(), [](const auto &a, const auto &b) {
        return folded(kDecoded[a.second]) < folded(kDecoded[b.second]);
    });
    // Gives 0 to 30 channels, so empty lists occur and the edit and delete steps must cope with an
    // empty view.
    const int channels = int(random.below(31));
    for (int i = 0; i < channels; ++i) {
        // About one channel in eight belongs to 999, a satellite with no row in the grid. Such a
        // channel shows in the unfiltered view and disappears once a satellite is selected.
        const std::uint16_t satNo = random.below(8) == 0 ? 999 : std::uint16_t(300 + random.below(3));
        const bool active = random.below(5) != 0;
        const int name = int(random.below(std::size(kNames)));
        builder.channel(satNo, active, kNames[name], std::uint16_t(random.next()));
        rows.push_back({i, satNo, active, name, std::nullopt, {}});
    }
    const QByteArray bytes = builder.bytes();
    // Each record is cut from the finished bytes by its file position: row 2 starts two record
    // sizes past the header.
    for (ModelRow &row : rows)
        row.record = bytes.mid(qsizetype(chlist::kHeaderSize + std::size_t(row.order) * chlist::kRecordSize),
                               qsizetype(chlist::kRecordSize));
    return bytes;
}

// A failed ASSERT here leaves this function and not the test, so the caller has to look for
// failures itself afterwards.
void expectTablesMatch(ops::Session &s, Model &m, const std::string &where)
{
    // The satellite grid.
    ASSERT_EQ(s.table1.recordCount(), m.imported ? int(m.satellites.size()) : 0) << where;
    for (int r = 0; r < s.table1.recordCount(); ++r) {
        const auto values = s.table1.rowValues(r);
        EXPECT_EQ(values[2].toDouble(), m.satellites[std::size_t(r)].first) << where;
    }
    // The channel view, with names and numbers.
    if (!s.table2.isOpen())
        return;
    const std::vector<ModelRow *> view = m.view();
    ASSERT_EQ(s.table2.recordCount(), int(view.size())) << where;
    for (int r = 0; r < int(view.size()); ++r) {
        const auto values = s.table2.rowValues(r);
        EXPECT_EQ(values[4].toString(), kDecoded[view[std::size_t(r)]->name]) << where << " row " << r;
        const std::optional<double> chNo =
            values[3].isValid() ? std::optional<double>(values[3].toDouble()) : std::nullopt;
        EXPECT_EQ(chNo, view[std::size_t(r)]->chNo) << where << " row " << r;
    }
}

// Predicts the saved file: the header, then the remaining records in file order, whatever order or
// filter the view has.
QByteArray expectedExport(const Model &m)
{
    QByteArray out = m.header;
    for (const ModelRow &row : m.rows) {
        QByteArray record = row.record;
        const double n = row.chNo.value_or(0);
        // A blank number becomes 0 through value_or, and 0 is written as 0xFFFF, while 5 is
        // written as 5.
        fixtures::putU16(record, chlist::kRecordChNo, n == 0 ? 0xFFFF : std::uint16_t(std::nearbyint(n)));
        out += record;
    }
    return out;
}

} // namespace

TEST(Model, RandomSequencesOfOperations)
{
    for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6}) {
        WorkDir dir;
        bench::Random random(seed);
        ops::Session s;
        Model m;
        for (int step = 0; step < 150; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // Shares out the steps by percentage: 10 Import, 20 selection, 15 numbering, 25 edits,
            // 10 deletions and 20 exports. The first step is an Import whatever is drawn, since
            // the others need a list.
            const std::uint32_t action = random.below(100);
            if (action < 10 || !m.imported) {
                // Starting from a copy carries filterSat and filtered over the Import: the new
                // list is expected to appear under the filter that was already in force.
                Model next = m;
                const QByteArray bytes = randomFile(random, next.rows, next.satellites);
                fixtures::writeFile(dir.path("in.chl"), bytes);
                ops::importFile(s, dir.path("in.chl"));
                next.imported = true;
                next.header = bytes.left(qsizetype(chlist::kHeaderSize));
                m = next;
            } else if (action < 30) {
                const int row = int(random.below(std::uint32_t(m.satellites.size())));
                s.table1.moveTo(row);
                ops::selectSatellite(s);
                m.filterSat = m.satellites[std::size_t(row)].first;
                m.filtered = true;
            } else if (action < 45) {
                ops::numberChannels(s);
                double n = 0;
                // Numbers the rows in view from 1 in name order. Rows outside the filter keep the
                // numbers they had.
                for (ModelRow *row : m.view())
                    row->chNo = ++n;
            } else if (action < 70) {
                std::vector<ModelRow *> view = m.view();
                if (view.empty())
                    continue;
                const int row = int(random.below(std::uint32_t(view.size())));
                const std::uint32_t pick = random.below(10);
                // Three picks in ten are special: blank, 70000 and -1. The rest give 0 to 65534,
                // where 0 has to be refused as well.
                const QString text = pick == 0   ? QString()
                                     : pick == 1 ? QStringLiteral("70000")
                                     : pick == 2 ? QStringLiteral("-1")
                                                 : QString::number(random.below(65535));
                s.table2.moveTo(row);
                s.table2.edit();
                bool refused = false;
                try {
                    s.table2.setText(QStringLiteral("ChNo"), text);
                    s.table2.post();
                } catch (const store::Error &) {
                    // The refusal may come from setText or from post. Cancelling ends the edit, so
                    // the row must show its old number in the comparison below.
                    s.table2.cancel();
                    refused = true;
                }
                const bool valid = text.isEmpty() || (text.toInt() >= 1 && text.toInt() <= 65534);
                EXPECT_EQ(refused, !valid) << where << " typed " << text.toStdString();
                if (valid)
                    view[std::size_t(row)]->chNo = text.isEmpty() ? std::nullopt : std::optional<double>(text.toInt());
            } else if (action < 80) {
                std::vector<ModelRow *> view = m.view();
                if (view.empty())
                    continue;
                const int row = int(random.below(std::uint32_t(view.size())));
                s.table2.moveTo(row);
                s.table2.deleteRecord();
                // The row is found by address, since names and numbers may repeat. The erase
                // leaves the pointers in `view` stale, so they are not used after it.
                const ModelRow *gone = view[std::size_t(row)];
                m.rows.erase(std::find_if(m.rows.begin(), m.rows.end(), [&](const ModelRow &r) { return &r == gone; }));
            } else {
                ops::exportFile(s, dir.path("out.chl"));
                m.filtered = true; // the end state of an export: filtering on, by name
                ASSERT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), expectedExport(m)), "")
                    << where;
            }
            expectTablesMatch(s, m, where);
            // Stops at the first step that differs, because later steps would start from a table
            // and a model that no longer agree.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}
