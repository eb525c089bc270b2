// Satellite selection, Numbering and Export: the whole job from file to
// file, and what each does at its edges.

#include "Fixtures.h"
#include "SessionSteps.h"
#include "TableWalk.h"
#include "operations/Operations.h"
#include "operations/PrintList.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using fixtures::ChlistBuilder;
using fixtures::clickSatellite;
using fixtures::errorOf;
using fixtures::view;
using fixtures::WorkDir;

namespace {

// Three satellites: 300 with mixed-case Latin and Cyrillic names, equal
// names and an inactive channel; 511 with only inactive channels; 256 with
// one channel. Then a channel of an unknown satellite and a partial record.
QByteArray mixedList()
{
    return ChlistBuilder()
        .satellite(0, 300, "Hotbird")
        .satellite(1, 511, "Dark")
        .satellite(2, 256, "\xC0\xF1\xF2\xF0\xE0")                             // Астра
        .channel(300, true, "\xE1\xE5\xF2\xE0")                                // 0: бета
        .channel(300, true, "Zeta")                                            // 1
        .channel(300, true, "alpha")                                           // 2
        .channel(511, false, "Off")                                            // 3
        .channel(300, false, "Aaa")                                            // 4: inactive
        .channel(300, true, "\xC0\xEB\xFC\xF4\xE0")                            // 5: Альфа
        .channel(256, true, "One")                                             // 6
        .channel(300, true, "ALPHA")                                           // 7: equal to 2 without case
        .channel(999, true, "Orphan")                                          // 8
        .channel(300, true, "\xA8\xEB\xEA\xE0")                                // 9: Ёлка, ordered as Елка
        .channel(300, true, "\xE5\xEB\xE5")                                    // 10: еле
        .rawTail(QByteArray::fromHex("2c0101") + QByteArray(8, '\0') + "Tail") // 11: partial
        .bytes();
}

} // namespace

TEST(Job, RoundTripNumbersSatelliteAfterSatellite)
{
    WorkDir dir;
    const QByteArray input = mixedList();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));

    clickSatellite(s, 300);
    EXPECT_TRUE(s.channelGridVisible);
    EXPECT_EQ(s.status, ops::kStatusNumber);
    EXPECT_EQ(s.table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
    ops::numberChannels(s);
    EXPECT_EQ(s.status, ops::kStatusSave);
    EXPECT_EQ(view(s), (QStringList{"1 alpha", "2 ALPHA", "3 Tail", "4 Zeta", "5 Альфа", "6 бета", "7 еле", "8 Ёлка"}));

    clickSatellite(s, 256);
    ops::numberChannels(s);
    EXPECT_EQ(view(s), QStringList{"1 One"});

    const QString out = dir.path("out.chl");
    ops::exportFile(s, out);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(out),
                                   fixtures::withNumbers(input, {6, 4, 1, 0, 0, 5, 1, 2, 0, 8, 7, 3})),
              "");

    // The end state: the last view, by name, shown again.
    EXPECT_TRUE(s.channelGridVisible);
    EXPECT_EQ(s.table2.indexName(), QStringLiteral("ChName_i"));
    EXPECT_EQ(view(s), QStringList{"1 One"});
    EXPECT_EQ(s.status, ops::kStatusSave) << "Export leaves the status text";

    // Exporting again writes the same file.
    ops::exportFile(s, dir.path("again.chl"));
    EXPECT_EQ(fixtures::readFile(dir.path("again.chl")), fixtures::readFile(out));
}

TEST(Job, NumberingEdges)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), mixedList());
    ops::Session s;
    // Before any Import the channel table is closed.
    EXPECT_EQ(errorOf([&] { ops::numberChannels(s); }),
              QStringLiteral("Table2: Cannot perform this operation on a closed dataset"));
    EXPECT_EQ(s.status, ops::kStatusOpenFile);

    ops::importFile(s, dir.path("chlist.chl"));
    // A satellite with only inactive channels: an empty view; Numbering
    // changes nothing but still sets its status.
    clickSatellite(s, 511);
    EXPECT_TRUE(view(s).isEmpty());
    ops::numberChannels(s);
    EXPECT_EQ(s.status, ops::kStatusSave);

    // Numbering twice gives the same numbers; earlier numbers are replaced.
    clickSatellite(s, 300);
    s.table2.first();
    s.table2.edit();
    s.table2.setInteger(QStringLiteral("ChNo"), 77);
    s.table2.post();
    ops::numberChannels(s);
    const QStringList once = view(s);
    ops::numberChannels(s);
    EXPECT_EQ(view(s), once);
    EXPECT_EQ(once.first(), QStringLiteral("1 alpha"));

    // Clicking the selected satellite again goes back to the first row.
    s.table2.moveTo(3);
    clickSatellite(s, 300);
    EXPECT_EQ(s.table2.recNo(), 0);
}

TEST(Job, NumberingWithoutSelectionNumbersEveryRowByName)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), mixedList());
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    ops::numberChannels(s);
    EXPECT_EQ(view(s).size(), 12);
    EXPECT_EQ(view(s).first(), QStringLiteral("1 Aaa"));
    EXPECT_EQ(view(s).last(), QStringLiteral("12 Ёлка"));
}

TEST(Job, ExportRightAfterImportAndEditsOfOtherFields)
{
    WorkDir dir;
    const QByteArray input = mixedList();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    ops::exportFile(s, dir.path("plain.chl"));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("plain.chl")),
                                   fixtures::withNumbers(input, std::vector<std::uint16_t>(12, 0))),
              "");
    EXPECT_TRUE(s.channelGridVisible);
    EXPECT_EQ(view(s).size(), 12) << "no selection yet: every row, by name";

    // Names, states and satellite numbers edited in the table do not reach
    // the file; channel numbers typed by hand do.
    store::Table &t = s.table2;
    t.setIndexName(QStringLiteral("ID_i"));
    t.setFiltered(false);
    t.first();
    t.edit();
    t.setString(QStringLiteral("ChName"), QStringLiteral("Renamed"));
    t.setInteger(QStringLiteral("Stat"), 0);
    t.setInteger(QStringLiteral("SatNo"), 256);
    t.setText(QStringLiteral("ChNo"), QStringLiteral("256"));
    t.post();
    fixtures::next(t);
    t.edit();
    t.setText(QStringLiteral("ChNo"), QStringLiteral("255"));
    t.post();
    ops::exportFile(s, dir.path("edited.chl"));
    std::vector<std::uint16_t> numbers(12, 0);
    numbers[0] = 256;
    numbers[1] = 255;
    const QByteArray edited = fixtures::readFile(dir.path("edited.chl"));
    EXPECT_EQ(fixtures::difference(edited, fixtures::withNumbers(input, numbers)), "");
    EXPECT_EQ(edited.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordChNo), 2), QByteArray::fromHex("0001"));
    EXPECT_EQ(edited.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordSize + chlist::kRecordChNo), 2),
              QByteArray::fromHex("ff00"));
}

TEST(Job, DeletedRowsAndRowsWithoutARecordAreLeftOut)
{
    WorkDir dir;
    const QByteArray input =
        ChlistBuilder().satellite(0, 300, "S").channel(300, true, "a").channel(300, true, "b").bytes();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);

    // An inserted row left untouched is dropped when the walk moves on.
    s.table2.insert();
    EXPECT_EQ(s.table2.recordCount(), 3);
    EXPECT_EQ(view(s), (QStringList{" a", " b"}));
    s.table2.setFiltered(false);
    EXPECT_EQ(s.table2.recordCount(), 2) << "nothing stored";
    s.table2.setFiltered(true);

    // A row typed in by hand is stored as typed, with nothing pre-filled:
    // it is in no satellite's view and has no record bytes.
    s.table2.insert();
    s.table2.setText(QStringLiteral("ChName"), QStringLiteral("Hand"));
    s.table2.first();
    EXPECT_EQ(view(s), (QStringList{" a", " b"}));
    s.table2.setFiltered(false);
    EXPECT_EQ(view(s), (QStringList{" a", " b", " Hand"}));
    clickSatellite(s, 300);

    s.table2.first();
    s.table2.deleteRecord(); // "a"
    ops::numberChannels(s);
    EXPECT_EQ(view(s), QStringList{"1 b"}) << "no number is taken by the typed row";
    ops::exportFile(s, dir.path("out.chl"));
    const QByteArray withoutFirst =
        input.left(qsizetype(chlist::kHeaderSize)) + input.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordSize));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(withoutFirst, {1})),
              "");
}

// Export writes the records in ID order, which is not the order the rows
// are stored in (by satellite), and only records that belong to a row:
// after another client moved a row's ID and left a record with no row.
TEST(Job, ExportFollowsIdsAndLeavesOutRecordsWithoutARow)
{
    WorkDir dir;
    const QByteArray input = ChlistBuilder()
                                 .satellite(0, 300, "S")
                                 .satellite(1, 256, "T")
                                 .channel(300, true, "a")
                                 .channel(256, true, "b")
                                 .channel(300, true, "c")
                                 .bytes();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);
    ops::numberChannels(s); // a 1, c 2

    ASSERT_EQ(fixtures::runShell(dir.path("CHBASE.DB"),
                                 "UPDATE CHBASE SET ID = 50 WHERE ChName = 'a';"
                                 "INSERT INTO CHDATA (ID, Data) VALUES (7, zeroblob(521));"
                                 "INSERT INTO CHBASE (ID, Stat, SatNo, ChName) VALUES (4.5, 1, 300, 'x');"),
              QString());

    ops::exportFile(s, dir.path("out.chl"));
    auto record = [&](int i) {
        return input.mid(qsizetype(chlist::kHeaderSize + std::size_t(i) * chlist::kRecordSize),
                         qsizetype(chlist::kRecordSize));
    };
    const QByteArray expected = input.left(qsizetype(chlist::kHeaderSize)) + record(1) + record(2) + record(0);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(expected, {0, 2, 1})),
              "");
}

TEST(Job, ExportRefusalsKeepTheOldFile)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), mixedList());
    const QByteArray old("old contents");
    fixtures::writeFile(dir.path("target.chl"), old);

    ops::Session s;
    // Before any Import: nothing to write.
    EXPECT_TRUE(
        errorOf([&] { ops::exportFile(s, dir.path("target.chl")); }).startsWith(QStringLiteral("Сначала откройте")));
    EXPECT_FALSE(s.channelGridVisible);
    EXPECT_EQ(fixtures::readFile(dir.path("target.chl")), old);

    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);

    // A number the file cannot hold: refused, naming the channel.
    for (const std::int64_t bad : {65535LL, 70000LL, -3LL}) {
        store::Table &t = s.table2;
        t.first();
        t.edit();
        t.setInteger(QStringLiteral("ChNo"), bad);
        t.post();
        const QString message = errorOf([&] { ops::exportFile(s, dir.path("target.chl")); });
        EXPECT_TRUE(message.contains(QStringLiteral("«alpha»"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::number(bad))) << message.toStdString();
        EXPECT_EQ(fixtures::readFile(dir.path("target.chl")), old);
    }
    ops::numberChannels(s);

    // Targets that cannot be written.
    QDir().mkdir(dir.path("folder.chl"));
    QDir().mkdir(dir.path("ro"));
    fixtures::writeFile(dir.path("ro/target.chl"), old);
    QFile::setPermissions(dir.path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool rootIgnoresModes = QFile(dir.path("ro/probe")).open(QIODevice::WriteOnly);
    QFile::remove(dir.path("ro/probe"));
    // Each message names the real reason.
    std::vector<std::pair<QString, QString>> targets = {{dir.path("folder.chl"), "это папка, а не файл"},
                                                        {dir.path("missing/target.chl"), "нет такого файла или папки"}};
    if (!rootIgnoresModes)
        targets.push_back({dir.path("ro/target.chl"), "нет прав доступа"});
    for (const auto &[target, reason] : targets) {
        EXPECT_EQ(errorOf([&] { ops::exportFile(s, target); }), QStringLiteral("Cannot create file ")
                                                                    + QDir::toNativeSeparators(target)
                                                                    + QStringLiteral(": ") + reason);
    }
    EXPECT_TRUE(QFileInfo(dir.path("folder.chl")).isDir());
    EXPECT_EQ(fixtures::readFile(dir.path("ro/target.chl")), old);
    QFile::setPermissions(dir.path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(dir.path("ro")).entryList(QDir::Files), QStringList{"target.chl"}) << "no temporary file left";
    EXPECT_EQ(QDir(dir.path("")).entryList({"target.chl*"}, QDir::Files), QStringList{"target.chl"});
}

// However an Export ends, the channel view it found is put back: the next
// Numbering follows names, not the file order of Export's walk.
TEST(Job, FailedExportPutsTheChannelViewBack)
{
    WorkDir dir;
    const QByteArray input = mixedList();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    QDir().mkdir(dir.path("folder.chl"));

    struct Case {
        const char *what;
        std::function<QString(ops::Session &)> failingExport;
    };
    const Case cases[] = {
        {"a target that cannot be created",
         [&](ops::Session &s) { return errorOf([&] { ops::exportFile(s, dir.path("missing/out.chl")); }); }},
        {"a target that is a folder",
         [&](ops::Session &s) { return errorOf([&] { ops::exportFile(s, dir.path("folder.chl")); }); }},
        {"a number the file cannot hold", [&](ops::Session &s) {
             s.table2.first();
             s.table2.edit();
             s.table2.setInteger(QStringLiteral("ChNo"), 70000);
             s.table2.post();
             const QString message = errorOf([&] { ops::exportFile(s, dir.path("out.chl")); });
             s.table2.first(); // the same row: the view is as it was
             s.table2.edit();
             s.table2.setNull(QStringLiteral("ChNo"));
             s.table2.post();
             return message;
         }}};
    for (const Case &c : cases) {
        for (const bool selected : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (selected ? ", satellite selected" : ", nothing selected"));
            ops::Session s;
            ops::importFile(s, dir.path("chlist.chl"));
            if (selected)
                clickSatellite(s, 300);
            const QStringList before = view(s);
            EXPECT_FALSE(c.failingExport(s).isEmpty());
            EXPECT_EQ(s.channelGridVisible, selected);
            EXPECT_EQ(s.table2.indexName(), QStringLiteral("ChName_i"));
            EXPECT_EQ(s.table2.filtered(), selected);
            EXPECT_EQ(view(s), before);
            EXPECT_FALSE(QFile::exists(dir.path("out.chl")));

            clickSatellite(s, 256);
            ops::numberChannels(s);
            clickSatellite(s, 300);
            ops::numberChannels(s);
            ops::exportFile(s, dir.path("out.chl"));
            EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")),
                                           fixtures::withNumbers(input, {6, 4, 1, 0, 0, 5, 1, 2, 0, 8, 7, 3})),
                      "");
            QFile::remove(dir.path("out.chl"));
        }
    }
}

// A satellite row without a number (the blank row before any Import, or a
// "Позиция" the user cleared) gives the filter text "SatNo= and Stat=1",
// which the parser refuses: the channel grid is shown and the table open,
// the error reaches the user, and the previous filter, its view and the
// status text stay as they were.
TEST(Job, SatelliteRowWithoutANumberKeepsThePreviousView)
{
    const QString refused = QStringLiteral("Table2: Field 'and' not found");
    struct Case {
        const char *name;
        bool imported;
        std::function<void(ops::Session &)> before; // leaves the row to click current
        QString filter;                             // in force before and after
        QStringList view;
        QString status;
    };
    const Case cases[] = {
        {"before any Import, rows left by an earlier run",
         false,
         [](ops::Session &) {},
         QString(),
         // Every row, active or not, by name: the filter text is empty.
         {" Aaa", " alpha", " ALPHA", " Off", " One", " Orphan", " Tail", " Zeta", " Альфа", " бета", " еле", " Ёлка"},
         ops::kStatusOpenFile},
        {"a cleared number after another satellite was selected",
         true,
         [](ops::Session &s) {
             clickSatellite(s, 300);
             s.table1.edit();
             s.table1.setText(QStringLiteral("SatNo"), QString());
             s.table1.post();
             clickSatellite(s, 256);
             for (fixtures::Walk w(s.table1); !w.atEnd(); w.next())
                 if (s.table1.asText(QStringLiteral("SatNo")).isEmpty())
                     break;
         },
         QStringLiteral("SatNo=256 and Stat=1"),
         {" One"},
         ops::kStatusNumber},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir dir;
        fixtures::writeFile(dir.path("chlist.chl"), mixedList());
        {
            ops::Session earlier;
            ops::importFile(earlier, dir.path("chlist.chl"));
        }
        ops::Session s;
        if (c.imported)
            ops::importFile(s, dir.path("chlist.chl"));
        c.before(s);
        ASSERT_EQ(s.table1.asText(QStringLiteral("SatNo")), QString());
        s.status = c.status;
        EXPECT_EQ(errorOf([&] { ops::selectSatellite(s); }), refused);
        EXPECT_TRUE(s.channelGridVisible);
        EXPECT_TRUE(s.table2.isOpen());
        EXPECT_EQ(s.table2.filter(), c.filter);
        EXPECT_EQ(view(s), c.view);
        EXPECT_EQ(s.status, c.status);
        // Numbering then numbers the view still shown.
        ops::numberChannels(s);
        EXPECT_EQ(view(s).size(), c.view.size());
        EXPECT_TRUE(view(s).constFirst().startsWith(QStringLiteral("1 ")));
    }
}

// The text list of a session gives each channel the place its record takes
// in the file a save writes, as --print gives the place of a record in the
// file it reads: the two listings of a saved list are the same lines, also
// after a deleted row and with a row typed in by hand.
TEST(Job, TextListGivesThePlacesOfTheSavedFile)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), ChlistBuilder()
                                                    .satellite(0, 300, "Hotbird")
                                                    .channel(300, true, "a")
                                                    .channel(300, false, "b")
                                                    .channel(300, true, "c")
                                                    .channel(999, true, "d")
                                                    .bytes());
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);
    s.table2.first();
    s.table2.deleteRecord(); // "a", the first record
    s.table2.setFiltered(false);
    s.table2.insert();
    s.table2.setText(QStringLiteral("ChName"), QStringLiteral("Hand"));
    s.table2.post();
    clickSatellite(s, 300);
    ops::numberChannels(s);

    ops::saveSessionText(s, dir.path("list.txt"));
    ops::exportFile(s, dir.path("out.chl"));
    QStringList printed;
    ops::printList(dir.path("out.chl"), {}, s.codePage, [&](const QString &line) { printed << line; });
    EXPECT_EQ(printed, (QStringList{"300\tHotbird\t\tb\t0\t1", "300\tHotbird\t1\tc\t1\t2", "999\t\t\td\t1\t3"}));
    EXPECT_EQ(QString::fromUtf8(fixtures::readFile(dir.path("list.txt"))), printed.join(u'\n') + u'\n');
}
