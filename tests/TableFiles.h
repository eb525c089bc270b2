#pragma once
// Looks into the working table files as another program would: a
// connection of its own, opened read-write so that a journal left hot by a
// killed process is rolled back first, as any later user of the files would.

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ostream>
#include <string>

namespace tablefiles {

// Runs SQL on a database file of the test's own making.
inline void plantSql(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// The rows of a one-column answer joined by commas; "error: ..." when the
// query fails.
inline QString query(const QString &file, const char *sql, const char *vfs = nullptr)
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, vfs) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            QStringList rows;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            result = rc == SQLITE_DONE ? rows.join(QLatin1Char(','))
                                       : QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            result = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
    } else {
        result = QStringLiteral("error: cannot open");
    }
    sqlite3_close(db);
    return result;
}

// Both tables in a few words that tell imports and numberings apart, with
// the integrity of each file.
struct State {
    QString satIntegrity, chIntegrity, satellites, channels;
    bool operator==(const State &other) const
    {
        return satIntegrity == other.satIntegrity && chIntegrity == other.chIntegrity && satellites == other.satellites
               && channels == other.channels;
    }
};

inline State state(const QString &folder, const char *vfs = nullptr)
{
    const QDir dir(folder);
    const QString sat = dir.filePath(QStringLiteral("SATNAME.db"));
    const QString ch = dir.filePath(QStringLiteral("CHBASE.DB"));
    return {query(sat, "PRAGMA integrity_check", vfs), query(ch, "PRAGMA integrity_check", vfs),
            query(sat,
                  "SELECT count(*) || ':' || coalesce(group_concat(SatNo || '=' || SatName, '/'), '')"
                  " FROM (SELECT * FROM SATNAME ORDER BY ID)",
                  vfs),
            query(ch,
                  "SELECT count(*) || ':' || coalesce(group_concat(ID || '/' || SatNo || '/'"
                  " || coalesce(ChNo, '-') || '/' || hex(substr(Data, 1, 16)), ';'), '')"
                  " FROM (SELECT * FROM CHBASE LEFT JOIN CHDATA USING (ID) ORDER BY ID)",
                  vfs)};
}

inline std::ostream &operator<<(std::ostream &os, const State &s)
{
    return os << s.satIntegrity.toStdString() << " " << s.chIntegrity.toStdString() << " | "
              << s.satellites.left(80).toStdString() << " | " << s.channels.left(120).toStdString();
}

} // namespace tablefiles
