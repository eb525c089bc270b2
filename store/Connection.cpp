#include "store/Connection.h"

#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "store/Error.h"
#include "store/Schema.h"
#include "store/SchemaCheck.h"
#include "store/SideFiles.h"
#include "store/Statement.h"

#include <QDir>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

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

} // namespace

Connection::Connection(const QString &folder, const QString &owner, bool deepCheck,
                       const std::function<QString(const QString &, const QString &)> &ownerOf)
    : folder_(folder), owner_(owner), ownerOf_(ownerOf)
{
    refuseFilesNotOurs();
    openChannelFile();
    distrustWhatFilesHold();
    addFunctions();
    // Reading the schema tells a file that is not a database (and rolls
    // back a journal left hot by a killed process) before anything is
    // written to it, and before the other file is attached, so that the
    // message names the right one. A file that holds anything this program
    // does not write is refused here, before any statement could set off
    // what it holds.
    checkSchema(channelTableDef());
    attachSatelliteFile();
    checkSchema(satelliteTableDef());
    for (const TableDef *def : {&channelTableDef(), &satelliteTableDef()}) {
        prepareTables(*def);
        if (deepCheck)
            quickCheck(*def);
    }
    // The files are this program's: the log goes back into its file when
    // the connection closes, as usual.
    if (logFound_ && sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr) != SQLITE_OK)
        fail(sqlite3_extended_errcode(db_.get()), QString::fromUtf8(sqlite3_errmsg(db_.get())), channelTableDef());
}

void Connection::Close::operator()(sqlite3 *db) const noexcept
{
    sqlite3_close_v2(db);
}

template <class Step> auto Connection::onFile(const TableDef &def, Step step)
{
    try {
        return step();
    } catch (const DamagedFile &) {
        throw;
    } catch (const Error &e) {
        fail(e.extendedCode(), e.engineText(), def);
    }
}

// A link, a pipe or a folder under a table's name (or beside it), a file
// with a second name or of another user's, and a database in WAL mode where
// this program keeps none are refused before the engine opens anything, so
// nothing they lead to is read or written.
void Connection::refuseFilesNotOurs()
{
    for (const TableDef *def : {&channelTableDef(), &satelliteTableDef()})
        if (const QString reason = whyNotOurKindOfFile(filePath(def->fileName), def->writeAheadLog); !reason.isEmpty())
            failDamaged(*def, reason);
}

void Connection::openChannelFile()
{
    const TableDef &channels = channelTableDef();
    // NOFOLLOW: a table file swapped for a link meanwhile is not opened
    // either (an attached file inherits the flag). NOMUTEX: the connection
    // is used by one thread only, so each call need not take its lock.
    sqlite3 *opened = nullptr;
    const int rc = sqlite3_open_v2(
        filePath(channels.fileName).toUtf8().constData(), &opened,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    // Held even when the open failed: the engine hands back a handle to
    // close then too.
    db_.reset(opened);
    if (rc != SQLITE_OK)
        fail(extendedCode(db_.get(), rc), QString::fromUtf8(db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc)),
             channels);
    // Calls return primary result codes; a failure takes the full code from
    // the handle (extendedCode).
    sqlite3_extended_result_codes(db_.get(), 0);
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    // A log found beside the channel table's file is not written into the
    // file (nor deleted) should the connection close before the files have
    // passed every check: a file refused here is set aside as it was found,
    // log and all.
    platform::FileInfo log;
    logFound_ = platform::systemFiles().linkInfoOf(
                    platform::nativeName(filePath(channels.fileName) + QStringLiteral("-wal")), log)
                == 0;
    if (logFound_ && sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
        fail(sqlite3_extended_errcode(db_.get()), QString::fromUtf8(sqlite3_errmsg(db_.get())), channels);
}

// What a file holds besides its rows (triggers, views, defaults) is never
// trusted to call functions with side effects, the schema cannot be
// written to as a table, and a trigger does not fire triggers. An engine
// that cannot do so is refused rather than trusted.
void Connection::distrustWhatFilesHold()
{
    const TableDef &channels = channelTableDef();
    for (const int option : {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_DEFENSIVE})
        if (sqlite3_db_config(db_.get(), option, option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0, nullptr) != SQLITE_OK)
            fail(sqlite3_extended_errcode(db_.get()), QString::fromUtf8(sqlite3_errmsg(db_.get())), channels);
    exec(QStringLiteral("PRAGMA recursive_triggers=OFF"), channels);
    // Index builds sort in memory rather than in a temporary file.
    sqlite3_exec(db_.get(), "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

namespace {

// The number a row gets, if any.
const double *heldNumber(const NewNumbers &held, std::int64_t rowid)
{
    const auto it = std::lower_bound(held.numbers.begin(), held.numbers.end(), rowid,
                                     [](const auto &number, std::int64_t key) { return number.first < key; });
    return it != held.numbers.end() && it->first == rowid ? &it->second : nullptr;
}

void newNumber(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto &held = *static_cast<const NewNumbers *>(sqlite3_user_data(context));
    if (const double *number = heldNumber(held, sqlite3_value_int64(arguments[0])))
        sqlite3_result_double(context, *number);
    else
        sqlite3_result_null(context);
}

// A row is written only when its number changes: a number stored as the
// same REAL stays as it is.
void numberChanged(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto &held = *static_cast<const NewNumbers *>(sqlite3_user_data(context));
    const std::int64_t rowid = sqlite3_value_int64(arguments[0]);
    const double *number = heldNumber(held, rowid);
    sqlite3_value *stored = arguments[2];
    const int kind = sqlite3_value_type(stored);
    if (!number || (kind == SQLITE_FLOAT && sqlite3_value_double(stored) == *number)) {
        sqlite3_result_int(context, 0);
        return;
    }
    if (held.changes && sqlite3_value_type(arguments[1]) == SQLITE_INTEGER)
        held.changes->push_back({rowid, sqlite3_value_int64(arguments[1]),
                                 kind == SQLITE_NULL ? std::nullopt : std::optional(sqlite3_value_double(stored)),
                                 *number});
    sqlite3_result_int(context, 1);
}

// The triggers that log changes for undo stay silent while a numbering
// lists its rows itself.
void logChanges(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, static_cast<const NewNumbers *>(sqlite3_user_data(context))->changes ? 0 : 1);
}

} // namespace

// new_number(rowid), number_changed(rowid, ID, stored) and log_changes():
// see newNumbers(). Only statements and temporary triggers
// of this program call them, never anything a file holds (DIRECTONLY).
void Connection::addFunctions()
{
    const struct {
        const char *name;
        int arguments;
        void (*call)(sqlite3_context *, int, sqlite3_value **);
    } functions[] = {
        {"new_number", 1, newNumber}, {"number_changed", 3, numberChanged}, {"log_changes", 0, logChanges}};
    for (const auto &function : functions) {
        const int rc =
            sqlite3_create_function_v2(db_.get(), function.name, function.arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       &newNumbers_, function.call, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(extendedCode(db_.get(), rc), QString::fromUtf8(sqlite3_errmsg(db_.get())), channelTableDef());
    }
}

void Connection::checkSchema(const TableDef &def)
{
    exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(def.schema), def);
    const QString reason = onFile(def, [&] { return foreignSchema(db_.get(), def, owner_, QString()); });
    if (!reason.isEmpty())
        failDamaged(def, reason);
}

void Connection::attachSatelliteFile()
{
    const TableDef &satellites = satelliteTableDef();
    onFile(satellites, [&] {
        Statement attach(db_.get(), QStringLiteral("ATTACH DATABASE ? AS ") + satellites.schema, owner_);
        attach.bind(1, filePath(satellites.fileName)).run();
    });
}

// Large pages mean fewer writes per commit; the size takes effect only in a
// new file. The channel table keeps a write-ahead log, so that a commit of
// its own (a Numbering click) makes one sync, of the log; a commit over both
// files switches it to a rollback journal first (see
// Database::useRollbackJournals), since only rollback journals commit two
// files as one. EXTRA syncs the log at each commit and, with a rollback
// journal, the folder after the journal is deleted, so that a commit
// reported done survives a power cut either way (and where the file system
// cannot keep a log, the file simply keeps its rollback journal). Pages
// freed when a table is replaced go to the free list as they are, not
// overwritten with zeros first (which would write and journal every page of
// the old table once more); the next Import reuses them. A 16 MB cache per
// file holds what a click needs; an Import larger than that writes its new
// pages out early, which keeps the memory bounded whatever the list's size.
void Connection::prepareTables(const TableDef &def)
{
    exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master;"
                        "PRAGMA %1.page_size=16384;"
                        "PRAGMA %1.journal_mode=%2;"
                        "PRAGMA %1.synchronous=EXTRA;"
                        "PRAGMA %1.secure_delete=OFF;"
                        "PRAGMA %1.cache_size=-16384;")
             .arg(def.schema, def.writeAheadLog ? QStringLiteral("WAL") : QStringLiteral("DELETE")),
         def);
    exec(def.createSql(), def);
}

void Connection::quickCheck(const TableDef &def)
{
    const QString result = onFile(def, [&] {
        Statement check(db_.get(), QStringLiteral("PRAGMA %1.quick_check(1)").arg(def.schema), owner_);
        return check.step() ? check.toText(0) : QString();
    });
    // A page the check could not read (an I/O error: a page number in range
    // is read or refused for corruption with its own message) is not a sign
    // of a damaged file.
    static const QRegularExpression readError(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
    if (const auto match = readError.match(result); match.hasMatch()) {
        const int code = match.captured(1).toInt();
        if ((code & 0xFF) != SQLITE_CORRUPT)
            fail(code, QString::fromUtf8(sqlite3_errstr(code)), def);
    }
    if (result.contains(QLatin1String("failed to get page")))
        fail(SQLITE_IOERR, QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR)), def);
    if (result != QStringLiteral("ok"))
        failDamaged(def, QStringLiteral("database disk image is malformed (%1)").arg(result));
}

void Connection::exec(const QString &sql, const TableDef &def)
{
    const int rc = sqlite3_exec(db_.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(extendedCode(db_.get(), rc),
             QString::fromUtf8(sqlite3_errcode(db_.get()) == rc ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc)), def);
}

void Connection::fail(int rc, const QString &text, const TableDef &def)
{
    if (isDamage(rc))
        failDamaged(def, text);
    const int systemErrno = db_ ? sqlite3_system_errno(db_.get()) : 0;
    const QString path = QDir::toNativeSeparators(filePath(def.fileName));
    throw Error(engineMessage(ownerOf_(def.fileName, owner_), rc,
                              text.contains(path) ? text : text + QStringLiteral(": ") + path, QString(), systemErrno),
                rc, text);
}

void Connection::failDamaged(const TableDef &def, const QString &reason)
{
    throw DamagedFile(engineMessage(ownerOf_(def.fileName, owner_), SQLITE_CORRUPT,
                                    reason + QStringLiteral(": ") + QDir::toNativeSeparators(filePath(def.fileName)),
                                    QString()),
                      def.fileName, reason);
}

} // namespace store
