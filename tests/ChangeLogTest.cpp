// The log of the rows changed, for undo: what it gives after each kind of
// change, that it logs this connection's changes only, and undoing and
// redoing through it, the rows read by the sqlite3 shell as another
// program would read them.

#include "store/ChangeLog.h"
#include "Fixtures.h"
#include "TableRows.h"
#include "TableWalk.h"
#include "operations/History.h"
#include "operations/Operations.h"
#include "operations/Session.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using fixtures::addChannel;
using fixtures::addThreeAndOther;
using fixtures::runShell;
using fixtures::WorkDir;

namespace {

// Makes the visible row named `name` current.
void goTo(store::Table &t, const char *name)
{
    for (fixtures::Walk w(t); !w.atEnd() && t.asText(QStringLiteral("ChName")) != QLatin1String(name); w.next()) {
    }
}

QString fieldText(const store::TableDef &def, const std::pair<int, QVariant> &field)
{
    const store::FieldDef &f = def.fields[std::size_t(field.first)];
    const QString text = store::textOf(field.second, f.kind);
    return f.name + QLatin1Char('=') + (text.isEmpty() ? QStringLiteral("-") : text);
}

// The changes as lines, by ID within each kind: "deleted 3 ChName=b ChNo=-", "inserted 5", "changed 1 ChName=c ->
// ChName=z" (the plain fields of a deleted row that this test looks at, the fields that differ of a changed one).
QStringList linesOf(const store::ChangeLog::Changes &changes, const store::TableDef &def)
{
    QStringList lines;
    for (const store::RowImage &row : changes.deleted)
        lines << QStringLiteral("deleted %1 %2 %3")
                     .arg(row.id)
                     .arg(fieldText(def, {def.fieldIndex(QStringLiteral("ChName")),
                                          row.values[std::size_t(def.fieldIndex(QStringLiteral("ChName")))]}),
                          fieldText(def, {def.fieldIndex(QStringLiteral("ChNo")),
                                          row.values[std::size_t(def.fieldIndex(QStringLiteral("ChNo")))]}));
    for (const std::int64_t id : changes.inserted)
        lines << QStringLiteral("inserted %1").arg(id);
    EXPECT_EQ(changes.before.size(), changes.after.size());
    for (std::size_t i = 0; i < changes.before.size() && i < changes.after.size(); ++i) {
        EXPECT_EQ(changes.before[i].id, changes.after[i].id);
        QStringList then, now;
        for (const auto &field : changes.before[i].fields)
            then << fieldText(def, field);
        for (const auto &field : changes.after[i].fields)
            now << fieldText(def, field);
        lines << QStringLiteral("changed %1 %2 -> %3")
                     .arg(changes.before[i].id)
                     .arg(then.join(QLatin1Char(' ')), now.join(QLatin1Char(' ')));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// Each kind of change the window makes, logged from watch() on: a numbering
// (noted beside the log while the log is empty), a field typed, a row
// deleted and one inserted. Another program's change to the file is none of
// this connection's, and a log taken is empty.
TEST(ChangeLog, TakesEachKindOfChangeOnceAndOnlyThisConnections)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    addThreeAndOther(s.table2); // IDs: c 1, a 2, b 3, other 4
    store::ChangeLog &log = s.table2.changeLog();
    log.watch();
    ASSERT_EQ(runShell(dir.path("CHBASE.DB"), QStringLiteral("UPDATE CHBASE SET ChNo = 99 WHERE ChName = 'other'")),
              QString());
    EXPECT_TRUE(log.take().before.empty()) << "another program's change";

    ops::numberChannels(s); // a 1, b 2, c 3
    goTo(s.table2, "c");
    s.table2.edit();
    s.table2.setString(QStringLiteral("ChName"), QStringLiteral("z"));
    s.table2.post();
    goTo(s.table2, "b");
    s.table2.deleteRecord();
    addChannel(s.table2, QStringLiteral("d"));

    const store::TableDef &def = s.table2.def();
    EXPECT_EQ(linesOf(log.take(), def),
              (QStringList{"changed 1 ChNo=- ChName=c -> ChNo=3 ChName=z", "changed 2 ChNo=- -> ChNo=1",
                           "deleted 3 ChName=b ChNo=-", "inserted 5"}));
    EXPECT_EQ(linesOf(log.take(), def), QStringList()) << "taken again";
}

// A numbering's undo step, whatever else changed the rows before the step
// was taken: the undo brings back the rows as they were, the redo the rows
// as they became. A numbering rolled back, or one that gives every row the
// number it has, is no step at all.
TEST(ChangeLog, UndoingANumberingBringsBackTheRowsWhateverFollowedIt)
{
    struct Case {
        const char *name;
        std::function<void(ops::Session &)> change;
        bool isStep;
    };
    const auto number = [](std::int64_t start) { return [start](ops::Session &s) { ops::numberChannels(s, start); }; };
    const auto rename = [](const char *from, const char *to) {
        return [=](ops::Session &s) {
            goTo(s.table2, from);
            s.table2.edit();
            s.table2.setString(QStringLiteral("ChName"), QString::fromUtf8(to));
            s.table2.post();
        };
    };
    const auto then = [](auto first, auto second) {
        return [=](ops::Session &s) {
            first(s);
            second(s);
        };
    };
    const Case cases[] = {
        {"numbered", number(1), true},
        {"numbered twice", then(number(1), number(5)), true},
        {"numbered, then a numbered row renamed", then(number(1), rename("a", "z")), true},
        {"numbered, then a numbered row deleted",
         then(number(1),
              [](ops::Session &s) {
                  goTo(s.table2, "b");
                  s.table2.deleteRecord();
              }),
         true},
        {"a row renamed, then numbered", then(rename("c", "0"), number(1)), true},
        {"numbered, the commit rolled back",
         [](ops::Session &s) {
             store::Transaction transaction(s.db, s.table2.name(), s.table2.def());
             s.table2.numberRows(QStringLiteral("ChNo"), 1);
         },
         false},
        {"numbered as the rows already are", number(7), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir dir;
        ops::Session s;
        s.table1.open();
        s.table2.open();
        addThreeAndOther(s.table2);
        // "a" 7, "b" 8, "c" 9 before the history starts; "other" none.
        ops::numberChannels(s, 7);
        const auto rows = [&] {
            return runShell(dir.path("CHBASE.DB"),
                            QStringLiteral("SELECT group_concat(ID || ':' || ifnull(ChNo, '-') || ':' || ChName, ' ')"
                                           " FROM (SELECT * FROM CHBASE ORDER BY ID)"));
        };
        ops::startHistory(s);
        const QString before = rows();
        c.change(s);
        const QString after = rows();
        EXPECT_EQ(ops::recordChange(s), c.isStep);
        EXPECT_EQ(after == before, !c.isStep) << after.toStdString();
        ops::undo(s);
        EXPECT_EQ(rows(), before) << "undone";
        ops::redo(s);
        EXPECT_EQ(rows(), after) << "made again";
    }
}
