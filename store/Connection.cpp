#include "store/Connection.h"

#include "store/Error.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace store {

namespace {

// Failures at open that say the file itself is bad rather than that it
// cannot be used just now (locked, read-only, a full disk, an I/O error):
// besides damage the engine reports, rows that the unique index being
// built refuses, and plain errors: every statement run at open is the
// program's own and sound, so one that fails so was failed by the file
// ("unsupported file format", a schema that does not hang together). So is
// "out of memory" there: the engine says so where a damaged row claims a
// size no allocation can meet, and the statements at open need little.
bool isDamage(int rc)
{
    return isDamageCode(rc) || (rc & 0xFF) == SQLITE_CONSTRAINT || (rc & 0xFF) == SQLITE_ERROR
           || (rc & 0xFF) == SQLITE_NOMEM;
}

// The statements that move the blobs of an earlier version's table (kept
// in its rows) to the blob table; empty when there is nothing to move.
QString migrationSql(const TableDef &def, bool blobsInRows)
{
    if (def.blobTable.isEmpty() || !blobsInRows)
        return QString();
    QStringList quotedBlobs, present;
    for (const FieldDef &field : def.fields)
        if (field.kind == FieldKind::Blob) {
            quotedBlobs << QLatin1Char('"') + field.name + QLatin1Char('"');
            present << quotedBlobs.last() + QStringLiteral(" IS NOT NULL");
        }
    QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (ID,%3) SELECT ID,%3 FROM %2 WHERE ID IS NOT NULL AND (%4);")
                      .arg(def.qualifiedBlobTable(), def.qualified(), quotedBlobs.join(QLatin1Char(',')),
                           present.join(QStringLiteral(" OR ")));
    for (const QString &blob : quotedBlobs)
        sql += QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(def.qualified(), blob);
    return sql;
}

// The super-journal a rollback journal names at its end, as SQLite reads it
// when it rolls the journal back: a name of `len` bytes, then `len` and a
// checksum of the name (big-endian), then the journal's magic. SQLite then
// deletes that file when no journal it lists still needs it. Empty when the
// journal names none (or is not there).
QString superJournalOf(const QString &journal)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    const int fd = ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QByteArray name;
    struct stat st {};
    unsigned char tail[16] = {};
    if (::fstat(fd, &st) == 0 && st.st_size >= 16 && ::pread(fd, tail, 16, st.st_size - 16) == 16
        && std::memcmp(tail + 8, magic, 8) == 0) {
        const auto u32 = [](const unsigned char *b) {
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        };
        const std::uint32_t len = u32(tail);
        if (len > 0 && len <= 65536 && off_t(len) <= st.st_size - 16) {
            name.resize(qsizetype(len));
            if (::pread(fd, name.data(), len, st.st_size - 16 - off_t(len)) != ssize_t(len))
                name.clear();
            // SQLite takes the name only when the checksum agrees; with
            // either sign of char, to be on the safe side.
            std::uint32_t signedSum = u32(tail + 4), unsignedSum = signedSum;
            for (const char c : std::as_const(name)) {
                signedSum -= std::uint32_t(std::int32_t(static_cast<signed char>(c)));
                unsignedSum -= std::uint32_t(static_cast<unsigned char>(c));
            }
            if (signedSum != 0 && unsignedSum != 0)
                name.clear();
        }
    }
    ::close(fd);
    const qsizetype nul = name.indexOf('\0');
    return QFile::decodeName(nul >= 0 ? name.left(nul) : name);
}

// True for a super-journal this program's own two-file commit makes: a
// name SQLite gives beside the channel table's file ("CHBASE.DB-mj..."), in
// the working folder itself. Any other name would have SQLite delete a file
// that is not its own.
bool isOwnSuperJournal(const QString &name, const QString &folder)
{
    const QFileInfo info(name);
    return info.isAbsolute() && info.fileName().startsWith(channelTableDef().fileName + QStringLiteral("-mj"))
           && QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
}

// The name of the user with id `uid`, or the number where it has none.
QString userName(uid_t uid)
{
    const struct passwd *user = ::getpwuid(uid);
    return user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

// Why the engine may not open or write the file at `path` (a table file or
// a file beside it): a link to elsewhere, anything but a regular file, a
// file with a second name (a hard link: what the engine writes would land
// in a file outside the folder too, the log index even before any check
// of the table could run), another user's file (its owner could change it
// under the tables), or one this user may not write (the engine then fails
// with a disk error that names neither). Empty when it is fine or missing.
QString notOwnPlainFile(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return QString();
    const QString name = QFileInfo(path).fileName();
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 — ссылка на другой файл, а рабочая таблица должна лежать в самой папке").arg(name);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 — не обычный файл").arg(name);
    if (st.st_nlink != 1)
        return QStringLiteral("у файла %1 есть другие имена (жёсткие ссылки: %2), и запись в него изменила бы "
                              "файл под другим именем")
            .arg(name)
            .arg(qulonglong(st.st_nlink));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("файл %1 принадлежит пользователю %2").arg(name, userName(st.st_uid));
    if (::access(native.constData(), W_OK) != 0 && errno == EACCES)
        return QStringLiteral("файл %1 закрыт для записи (права %2)").arg(name).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return QString();
}

// Why the file at `path` (or a file beside it) cannot be one of this
// program's table files without opening it: what notOwnPlainFile() refuses,
// a journal whose rollback would delete a file other than this
// program's own super-journal, a database in WAL mode where this program
// never keeps one (`walAllowed` false), or with its text in UTF-16. Empty
// when it may be opened (or is not there).
QString notOurKindOfFile(const QString &path, bool walAllowed)
{
    for (const QString &suffix : QStringList{QString()} + kCompanionSuffixes)
        if (const QString reason = notOwnPlainFile(path + suffix); !reason.isEmpty())
            return reason;
    const QString superJournal = superJournalOf(path + QStringLiteral("-journal"));
    if (!superJournal.isEmpty() && !isOwnSuperJournal(superJournal, QFileInfo(path).absolutePath()))
        return QStringLiteral("%1 — журнал, который велит удалить файл %2")
            .arg(QFileInfo(path).fileName() + QStringLiteral("-journal"), QDir::toNativeSeparators(superJournal));
    // Rolling the journal back, the engine reads the super-journal it names
    // and may delete it.
    if (!superJournal.isEmpty())
        if (const QString reason = notOwnPlainFile(superJournal); !reason.isEmpty())
            return reason;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    unsigned char header[60] = {};
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got != ssize_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return QString();
    if (!walAllowed && (header[18] == 2 || header[19] == 2))
        return QStringLiteral("база данных другой программы (в режиме WAL)");
    // This program's files keep their text in UTF-8 (0: not set yet); the
    // other file could not be attached beside one in UTF-16.
    const std::uint32_t encoding = std::uint32_t(header[56]) << 24 | std::uint32_t(header[57]) << 16
                                   | std::uint32_t(header[58]) << 8 | header[59];
    if (encoding > 1)
        return QStringLiteral("база данных другой программы (текст в UTF-16)");
    return QString();
}

// A statement's text with the differences that do not change what it
// means taken out: letter case, runs of white space, white space beside
// punctuation, quotes around a plain name.
QString normalSql(const QString &sql)
{
    static const QRegularExpression quoted(QStringLiteral("[\"`\\[]([A-Za-z_][A-Za-z0-9_]*)[\"`\\]]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression besidePunctuation(QStringLiteral(" ?([(),;=]) ?"));
    QString text = sql.toLower();
    text.replace(quoted, QStringLiteral("\\1"));
    text.replace(space, QStringLiteral(" "));
    text.replace(besidePunctuation, QStringLiteral("\\1"));
    return text.trimmed();
}

// One entry of a database's schema table.
struct SchemaEntry {
    QString type, name, table, sql;
    bool operator==(const SchemaEntry &other) const
    {
        return type == other.type && name.compare(other.name, Qt::CaseInsensitive) == 0
               && table.compare(other.table, Qt::CaseInsensitive) == 0 && normalSql(sql) == normalSql(other.sql);
    }
};

int readSchema(sqlite3 *db, const QString &schema, QList<SchemaEntry> &out)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master").arg(schema).toUtf8();
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
    };
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The engine writes these as text; a name stored as a blob reads
        // the same but matches nothing the engine looks for by name (a
        // trigger that DROP TABLE would then leave behind).
        bool allText = true;
        for (int column = 0; column < 4; ++column)
            allText = allText && sqlite3_column_type(stmt, column) == SQLITE_TEXT;
        out << SchemaEntry{allText ? text(0) : QStringLiteral("?"), text(1), text(2), text(3)};
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The tables as earlier versions of the program created them, each with
// the channel records in the rows of CHBASE.
const QString kEarlierChannelTables[] = {
    QStringLiteral(
        "CREATE TABLE IF NOT EXISTS main.CHBASE ("
        " ID INTEGER PRIMARY KEY, Stat REAL, SatNo REAL, ChNo REAL, ChName TEXT, ChKey TEXT, Data BLOB);"
        "CREATE INDEX IF NOT EXISTS main.ChName_i ON CHBASE(ChKey);"
        "CREATE INDEX IF NOT EXISTS main.ChView_i ON CHBASE(SatNo, Stat, ChKey);"
        "CREATE TRIGGER IF NOT EXISTS main.ChName_key AFTER UPDATE OF ChName ON CHBASE"
        " WHEN NEW.ChKey IS OLD.ChKey AND NEW.ChName IS NOT OLD.ChName"
        " BEGIN UPDATE CHBASE SET ChKey = NULL WHERE ID = NEW.ID; END;"),
    QStringLiteral(
        "CREATE TABLE IF NOT EXISTS main.CHBASE ("
        " ID INTEGER, Stat REAL, SatNo REAL, ChNo REAL, ChName TEXT, ChKey TEXT, Data BLOB);"
        "CREATE TRIGGER IF NOT EXISTS main.CHBASE_id AFTER INSERT ON CHBASE WHEN NEW.ID IS NULL"
        " BEGIN UPDATE CHBASE SET ID = (SELECT coalesce(max(ID), 0) + 1 FROM CHBASE)"
        " WHERE rowid = NEW.rowid; END;"
        "CREATE TRIGGER IF NOT EXISTS main.ChName_key AFTER UPDATE OF ChName ON CHBASE"
        " WHEN NEW.ChKey IS OLD.ChKey AND NEW.ChName IS NOT OLD.ChName"
        " BEGIN UPDATE CHBASE SET ChKey = NULL WHERE rowid = NEW.rowid; END;"
        "CREATE UNIQUE INDEX IF NOT EXISTS main.ID_i ON CHBASE(ID);"
        "CREATE INDEX IF NOT EXISTS main.ChName_i ON CHBASE(ChKey, ID);"
        "CREATE INDEX IF NOT EXISTS main.ChView_i ON CHBASE(SatNo, Stat, ChKey, ID);"),
};
const QString kEarlierSatelliteTables[] = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS sat.SATNAME ( ID INTEGER PRIMARY KEY, SatName TEXT, SatNo REAL, SatKey TEXT);"
                   "CREATE INDEX IF NOT EXISTS sat.SatName_i ON SATNAME(SatKey);"
                   "CREATE TRIGGER IF NOT EXISTS sat.SatName_key AFTER UPDATE OF SatName ON SATNAME"
                   " WHEN NEW.SatKey IS OLD.SatKey AND NEW.SatName IS NOT OLD.SatName"
                   " BEGIN UPDATE SATNAME SET SatKey = NULL WHERE ID = NEW.ID; END;"),
};

// Every schema entry this program (or an earlier version of it) writes into
// the file of `def`: learned by running the very statements it runs, on
// empty databases in memory, so that the texts are the engine's own. Fresh
// tables; an Import's new tables left by a failed load, and renamed into
// place; earlier versions' tables, before and after they are brought up
// to date.
const QList<SchemaEntry> &ourSchema(const TableDef &def)
{
    static const auto learn = [](const TableDef &def, const QStringList &earlier) {
        QList<SchemaEntry> entries;
        auto replay = [&](const QStringList &steps) {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
            sqlite3_exec(db, "ATTACH DATABASE ':memory:' AS sat", nullptr, nullptr, nullptr);
            for (const QString &step : steps) {
                if (sqlite3_exec(db, step.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                    qFatal("the program's own schema statement failed: %s", sqlite3_errmsg(db));
                QList<SchemaEntry> now;
                readSchema(db, def.schema, now);
                for (const SchemaEntry &entry : now)
                    if (!entries.contains(entry))
                        entries << entry;
            }
            sqlite3_close(db);
        };
        const QString load = def.schema + QLatin1Char('.') + def.tableName + QStringLiteral("_load");
        const QString blobLoad =
            def.blobTable.isEmpty() ? QString() : def.schema + QLatin1Char('.') + def.blobTable + QStringLiteral("_load");
        const QString makeLoad = def.tablesSql(load, blobLoad);
        QString swap = QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;").arg(def.qualified(), load, def.tableName);
        if (!blobLoad.isEmpty())
            swap += QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;")
                        .arg(def.qualifiedBlobTable(), blobLoad, def.blobTable);
        replay({def.createSql(), makeLoad, swap + def.triggerSql + def.indexSql});
        for (const QString &script : earlier)
            replay({script, def.tablesSql(), migrationSql(def, script.contains(QLatin1String(" Data BLOB"))),
                    def.triggerSql + def.indexSql});
        return entries;
    };
    static const QList<SchemaEntry> channels = [&] {
        QStringList earlier;
        for (const QString &script : kEarlierChannelTables)
            earlier << script;
        return learn(channelTableDef(), earlier);
    }();
    static const QList<SchemaEntry> satellites = [&] {
        QStringList earlier;
        for (const QString &script : kEarlierSatelliteTables)
            earlier << script;
        return learn(satelliteTableDef(), earlier);
    }();
    return &def == &channelTableDef() ? channels : satellites;
}

// Whether the file holds nothing but what this program writes there (or
// nothing yet): its tables with their columns, indexes and triggers, and
// nothing else. Anything else (a view, a trigger, an index or a table of
// another's, a column constraint) is not this program's file, however its
// tables are named, and none of it may ever run. Returns SQLite's result
// code of reading the schema; `reason` is set when the file is not ours.
int holdsOurTable(sqlite3 *db, const TableDef &def, QString &reason)
{
    QList<SchemaEntry> entries;
    const int rc = readSchema(db, def.schema, entries);
    if (rc != SQLITE_OK)
        return rc;
    const QList<SchemaEntry> &ours = ourSchema(def);
    // Each index and trigger with the table it belongs to.
    QStringList tables;
    for (const SchemaEntry &entry : entries)
        if (entry.type == QLatin1String("table"))
            tables << entry.name.toLower();
    for (const SchemaEntry &entry : entries)
        if (entry.type != QLatin1String("table") && !tables.contains(entry.table.toLower())) {
            reason = QStringLiteral("в файле есть %1 без таблицы %2").arg(entry.name, entry.table);
            return SQLITE_OK;
        }
    const QStringList ourNames{def.tableName, def.tableName + QStringLiteral("_load"), def.blobTable,
                               def.blobTable + QStringLiteral("_load")};
    // The statistics tables ANALYZE writes (in the stock shell, say) hold
    // numbers for the query planner and nothing that runs.
    static const QList<SchemaEntry> statistics{
        {QStringLiteral("table"), QStringLiteral("sqlite_stat1"), QStringLiteral("sqlite_stat1"),
         QStringLiteral("CREATE TABLE sqlite_stat1(tbl,idx,stat)")},
        {QStringLiteral("table"), QStringLiteral("sqlite_stat4"), QStringLiteral("sqlite_stat4"),
         QStringLiteral("CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)")}};
    for (const SchemaEntry &entry : entries) {
        if (ours.contains(entry) || statistics.contains(entry))
            continue;
        const bool ourName = ourNames.contains(entry.name, Qt::CaseInsensitive);
        if (entry.type == QLatin1String("view"))
            reason = QStringLiteral("в файле есть представление (view) %1: это не рабочая таблица этой программы")
                         .arg(entry.name);
        else if (entry.type == QLatin1String("trigger"))
            reason = QStringLiteral("в файле есть триггер %1, которого эта программа не создаёт").arg(entry.name);
        else if (entry.type == QLatin1String("index"))
            reason = QStringLiteral("в файле есть индекс %1, которого эта программа не создаёт").arg(entry.name);
        else if (ourName)
            reason = QStringLiteral("таблица %1 устроена иначе, чем рабочая таблица этой программы").arg(entry.name);
        else
            reason = QStringLiteral("в файле есть таблицы другой программы");
        return SQLITE_OK;
    }
    return SQLITE_OK;
}

} // namespace

Connection::Connection(const QString &folder, const QString &owner, bool deepCheck,
                       const std::function<QString(const QString &, const QString &)> &ownerOf)
    : folder_(folder)
{
    const TableDef &channels = channelTableDef();
    const TableDef &satellites = satelliteTableDef();

    // A failure at a step that concerns one file names that file: as
    // damage when the file itself is bad, otherwise as an error.
    const std::function<bool(int, const QString &)> check = [&](int rc, const QString &fileName) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        const QString text =
            QString::fromUtf8(db_ && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        if (isDamage(rc)) {
            close();
            throw Damaged{fileName, text};
        }
        const int systemErrno = db_ ? sqlite3_system_errno(db_) : 0;
        close();
        const QString path = QDir::toNativeSeparators(filePath(fileName));
        throw Error(engineMessage(ownerOf(fileName, owner), rc,
                                  text.contains(path) ? text : text + QStringLiteral(": ") + path, QString(), systemErrno),
                    rc & 0xFF);
    };
    auto execIn = [&](const QString &sql, const QString &fileName) {
        return check(sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr), fileName);
    };

    // A link, a pipe or a folder under a table's name (or its journal's)
    // and a database in WAL mode where this program keeps none are refused
    // before the engine opens anything, so nothing they lead to is read or
    // written.
    for (const TableDef *def : {&channels, &satellites}) {
        const QString reason = notOurKindOfFile(filePath(def->fileName), def->writeAheadLog);
        if (!reason.isEmpty())
            throw Damaged{def->fileName, reason};
    }
    const auto ours = [&](const TableDef &def) {
        QString reason;
        if (!check(holdsOurTable(db_, def, reason), def.fileName))
            return false;
        if (!reason.isEmpty()) {
            close();
            throw Damaged{def.fileName, reason};
        }
        return true;
    };

    const QByteArray mainPath = filePath(channels.fileName).toUtf8();
    // NOFOLLOW: a table file swapped for a link meanwhile is not opened
    // either (an attached file inherits the flag).
    if (!check(sqlite3_open_v2(mainPath.constData(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr),
               channels.fileName))
        return;
    sqlite3_extended_result_codes(db_, 0);
    // A log found beside the channel table's file is not written into the
    // file (nor deleted) should the connection close before the files have
    // passed every check: a file refused here is set aside as it was found,
    // log and all.
    struct stat logStat {};
    const bool logFound =
        ::lstat(QFile::encodeName(filePath(channels.fileName) + QStringLiteral("-wal")).constData(), &logStat) == 0;
    if (logFound && !check(sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), channels.fileName))
        return;
    // What a file holds besides its rows (triggers, views, defaults) is
    // never trusted to call functions with side effects, the schema cannot
    // be written to as a table, and a trigger does not fire triggers.
    // An engine that cannot do so is refused rather than trusted.
    if (!check(sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr), channels.fileName)
        || !check(sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr), channels.fileName)
        || !execIn(QStringLiteral("PRAGMA recursive_triggers=OFF"), channels.fileName))
        return;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Index builds sort in memory rather than in a temporary file.
    sqlite3_exec(db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    // Reading the schema tells a file that is not a database (and rolls
    // back a journal left hot by a killed process) before anything is
    // written to it, and before the other file is attached, so that the
    // message names the right one. A file that holds anything this program
    // does not write is refused here, before any statement could set off
    // what it holds.
    if (!execIn(QStringLiteral("SELECT count(*) FROM main.sqlite_master"), channels.fileName) || !ours(channels))
        return;

    const QString attach = QStringLiteral("ATTACH DATABASE ? AS ") + satellites.schema;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray satPath = filePath(satellites.fileName).toUtf8();
    if (!check(sqlite3_prepare_v2(db_, attach.toUtf8().constData(), -1, &stmt, nullptr), satellites.fileName))
        return;
    sqlite3_bind_text(stmt, 1, satPath.constData(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (!check(rc, satellites.fileName))
        return;
    if (!execIn(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(satellites.schema), satellites.fileName)
        || !ours(satellites))
        return;

    for (const TableDef *def : {&channels, &satellites}) {
        // Large pages mean fewer writes per commit; the size takes effect
        // only in a new file. The channel table keeps a write-ahead log, so
        // that a commit of its own (a Numbering click) makes one sync, of
        // the log; a commit over both files switches it to a rollback
        // journal first (see Database::useRollbackJournals), since only
        // rollback journals commit two files as one. EXTRA syncs the log at
        // each commit and, with a rollback journal, the folder after the
        // journal is deleted, so that a commit reported done survives a
        // power cut either way (and where the file system cannot keep a log,
        // the file simply keeps its rollback journal).
        // Pages freed when a table is replaced go to the free list as they
        // are, not overwritten with zeros first (which would write and
        // journal every page of the old table once more); the next Import
        // reuses them. A 16 MB cache per file holds what a click needs; an
        // Import larger than that writes its new pages out early, which
        // keeps the memory bounded whatever the list's size.
        const QString sql = QStringLiteral("SELECT count(*) FROM %1.sqlite_master;"
                                           "PRAGMA %1.page_size=16384;"
                                           "PRAGMA %1.journal_mode=%2;"
                                           "PRAGMA %1.synchronous=EXTRA;"
                                           "PRAGMA %1.secure_delete=OFF;"
                                           "PRAGMA %1.cache_size=-16384;")
                                .arg(def->schema, def->writeAheadLog ? QStringLiteral("WAL") : QStringLiteral("DELETE"));
        if (!execIn(sql, def->fileName))
            return;
        if (!execIn(def->tablesSql(), def->fileName))
            return;
        moveBlobsApart(*def, check);
        if (!execIn(def->triggerSql + def->indexSql, def->fileName))
            return;
        if (deepCheck) {
            sqlite3_stmt *quick = nullptr;
            const QByteArray sql = QStringLiteral("PRAGMA %1.quick_check(1)").arg(def->schema).toUtf8();
            if (!check(sqlite3_prepare_v2(db_, sql.constData(), -1, &quick, nullptr), def->fileName))
                return;
            const int step = sqlite3_step(quick);
            const QString result = step == SQLITE_ROW
                                       ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(quick, 0)))
                                       : QString();
            sqlite3_finalize(quick);
            if (!check(step, def->fileName))
                return;
            // A page the check could not read (an I/O error: a page number
            // in range is read or refused for corruption with its own
            // message) is not a sign of a damaged file.
            static const QRegularExpression readError(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
            if (const auto match = readError.match(result); match.hasMatch()) {
                const int code = match.captured(1).toInt();
                if ((code & 0xFF) != SQLITE_CORRUPT)
                    check(code, def->fileName); // throws
            }
            if (result.contains(QLatin1String("failed to get page")))
                check(SQLITE_IOERR, def->fileName); // throws
            if (result != QStringLiteral("ok")) {
                close();
                throw Damaged{def->fileName, QStringLiteral("database disk image is malformed (%1)").arg(result)};
            }
        }
    }
    // The files are this program's: the log goes back into its file when
    // the connection closes, as usual.
    if (logFound)
        check(sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr), channels.fileName);
}

Connection::~Connection()
{
    close();
}

void Connection::close() noexcept
{
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// Tables written by an earlier version keep their blobs in the rows; they
// move to the blob table once, in one transaction.
void Connection::moveBlobsApart(const TableDef &def, const std::function<bool(int, const QString &)> &check)
{
    if (def.blobTable.isEmpty())
        return;
    QStringList blobs;
    for (const FieldDef &field : def.fields)
        if (field.kind == FieldKind::Blob)
            blobs << field.name;
    sqlite3_stmt *info = nullptr;
    const QByteArray infoSql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(def.schema, def.tableName).toUtf8();
    check(sqlite3_prepare_v2(db_, infoSql.constData(), -1, &info, nullptr), def.fileName);
    bool inRows = false;
    while (sqlite3_step(info) == SQLITE_ROW)
        inRows = inRows
                 || blobs.contains(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1))),
                                   Qt::CaseInsensitive);
    sqlite3_finalize(info);
    const QString migration = migrationSql(def, inRows);
    if (migration.isEmpty())
        return;
    const QString sql = QStringLiteral("BEGIN IMMEDIATE;") + migration + QStringLiteral("COMMIT;");
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        check(rc, def.fileName); // throws
    }
}

} // namespace store
