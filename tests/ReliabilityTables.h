#pragma once
// The reliability tests' list and their look at the table files: a query
// of another program's, and the state of both tables in a few words.

#include "Fixtures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace reliability {

// One answer of a query on a table file, opened read-write so that a hot
// journal left by a killed process is rolled back first, as any later user
// of the file would.
inline QString query(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            QStringList rows;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            result = rows.join(QLatin1Char(','));
        } else {
            result = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

inline QByteArray smallFile()
{
    return fixtures::ChlistBuilder()
        .satellite(0, 300, "OldA")
        .satellite(1, 301, "OldB")
        .channel(300, true, "one")
        .channel(301, true, "two")
        .channel(300, false, "three")
        .bytes();
}

// The state of both tables, in a few words that tell imports apart.
struct Tables {
    QString satellites, channels;
};

inline Tables tables(const fixtures::WorkDir &dir)
{
    EXPECT_EQ(query(dir.path("SATNAME.db"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(query(dir.path("CHBASE.DB"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    return {query(dir.path("SATNAME.db"), "SELECT count(*) || ':' || group_concat(SatName, '/') FROM SATNAME"),
            query(dir.path("CHBASE.DB"),
                  "SELECT count(*) || ':' || coalesce(sum(length(Data)), 0) FROM CHBASE LEFT JOIN CHDATA USING (ID)")};
}

} // namespace reliability
