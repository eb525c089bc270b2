#include "store/Database.h"

#include "store/Error.h"
#include "store/Schema.h"
#include "store/TableRepair.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace store {

Database::Database() = default;

Database::~Database()
{
    close();
}

void Database::close()
{
    statements_.clear();
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

QString Database::ownerOf(const QString &fileName, const QString &fallback) const
{
    for (auto it = fileOf_.begin(); it != fileOf_.end(); ++it)
        if (it.value() == fileName)
            return it.key();
    return fallback;
}

QString Database::describe(const QString &owner, bool bothFiles) const
{
    if (bothFiles)
        return QStringLiteral(": %1, %2").arg(QDir::toNativeSeparators(filePath(channelTableDef().fileName)),
                                               QDir::toNativeSeparators(filePath(satelliteTableDef().fileName)));
    const auto it = fileOf_.find(owner);
    return it == fileOf_.end() ? QString() : QStringLiteral(": ") + QDir::toNativeSeparators(filePath(*it));
}

namespace {

// Failures at open that say the file itself is bad rather than that it
// cannot be used just now (locked, read-only, a full disk, an I/O error):
// besides damage the engine reports, rows that the unique index being
// built refuses.
bool isDamage(int rc)
{
    return isDamageCode(rc) || (rc & 0xFF) == SQLITE_CONSTRAINT;
}

// Whether the file holds nothing but this program's table with its columns
// (or nothing yet). Another database given the same name is not ours.
// Returns SQLite's result code of the queries; `reason` is set when the
// file is not ours.
int holdsOurTable(sqlite3 *db, const TableDef &def, QString &reason)
{
    // The names in the file, and the columns of the table if it is there.
    auto names = [&](const QString &sql, int column, QStringList &out) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column))).toLower();
            rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    QStringList tables;
    int rc = names(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type IN ('table', 'view')"
                                  " AND name NOT LIKE 'sqlite_%'")
                       .arg(def.schema),
                   0, tables);
    if (rc != SQLITE_OK)
        return rc;
    const QString ours = def.tableName.toLower();
    for (const QString &table : tables)
        if (table != ours) {
            reason = QStringLiteral("в файле есть таблицы другой программы");
            return SQLITE_OK;
        }
    if (tables.isEmpty())
        return SQLITE_OK;
    QStringList columns;
    rc = names(QStringLiteral("PRAGMA %1.table_info(%2)").arg(def.schema, def.tableName), 1, columns);
    if (rc != SQLITE_OK)
        return rc;
    QStringList wanted;
    for (const FieldDef &field : def.fields)
        wanted << field.name.toLower();
    wanted << def.keyColumn.toLower();
    for (const QString &column : wanted)
        if (!columns.contains(column)) {
            reason = QStringLiteral("в таблице %1 нет поля %2: это не рабочая таблица этой программы")
                         .arg(def.tableName, column);
            return SQLITE_OK;
        }
    return SQLITE_OK;
}

} // namespace

std::optional<Database::Damage> Database::openFiles(const QString &owner, bool deepCheck)
{
    if (dir_.isEmpty())
        dir_ = QDir::currentPath();
    lock_.acquire(dir_);
    const TableDef &channels = channelTableDef();
    const TableDef &satellites = satelliteTableDef();

    std::optional<Damage> damage;
    // A failure at a step that concerns one file names that file: as
    // damage when the file itself is bad, otherwise as an error.
    auto check = [&](int rc, const QString &fileName) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        const QString text =
            QString::fromUtf8(db_ && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        if (isDamage(rc)) {
            damage = Damage{fileName, text};
            close();
            return false;
        }
        close();
        const QString path = QDir::toNativeSeparators(filePath(fileName));
        throw Error(engineMessage(ownerOf(fileName, owner), rc,
                                  text.contains(path) ? text : text + QStringLiteral(": ") + path, QString()),
                    rc & 0xFF);
    };
    auto execIn = [&](const QString &sql, const QString &fileName) {
        return check(sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr), fileName);
    };

    const QByteArray mainPath = filePath(channels.fileName).toUtf8();
    if (!check(sqlite3_open_v2(mainPath.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
               channels.fileName))
        return damage;
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Index builds sort in memory rather than in a temporary file.
    sqlite3_exec(db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    // Reading the schema tells a file that is not a database (and rolls
    // back a journal left hot by a killed process) before anything is
    // written to it, and before the other file is attached, so that the
    // message names the right one.
    if (!execIn(QStringLiteral("SELECT count(*) FROM main.sqlite_master"), channels.fileName))
        return damage;

    const QString attach = QStringLiteral("ATTACH DATABASE ? AS ") + satellites.schema;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray satPath = filePath(satellites.fileName).toUtf8();
    if (!check(sqlite3_prepare_v2(db_, attach.toUtf8().constData(), -1, &stmt, nullptr), satellites.fileName))
        return damage;
    sqlite3_bind_text(stmt, 1, satPath.constData(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (!check(rc, satellites.fileName))
        return damage;

    for (const TableDef *def : {&channels, &satellites}) {
        // Large pages mean fewer writes per commit; the size takes effect
        // only in a new file. A rollback journal (not WAL) keeps the commit
        // of both files atomic; EXTRA syncs the folder after the journal is
        // deleted, so that a commit reported done survives a power cut.
        const QString sql = QStringLiteral("SELECT count(*) FROM %1.sqlite_master;"
                                           "PRAGMA %1.page_size=16384;"
                                           "PRAGMA %1.journal_mode=DELETE;"
                                           "PRAGMA %1.synchronous=EXTRA;"
                                           "PRAGMA %1.cache_size=-65536;")
                                .arg(def->schema);
        if (!execIn(sql, def->fileName))
            return damage;
        QString reason;
        if (!check(holdsOurTable(db_, *def, reason), def->fileName))
            return damage;
        if (!reason.isEmpty()) {
            damage = Damage{def->fileName, reason};
            close();
            return damage;
        }
        for (const QString &create : {def->createSql, def->indexSql})
            if (!execIn(create, def->fileName))
                return damage;
        if (deepCheck) {
            sqlite3_stmt *quick = nullptr;
            const QByteArray sql = QStringLiteral("PRAGMA %1.quick_check(1)").arg(def->schema).toUtf8();
            if (!check(sqlite3_prepare_v2(db_, sql.constData(), -1, &quick, nullptr), def->fileName))
                return damage;
            const int step = sqlite3_step(quick);
            const QString result = step == SQLITE_ROW
                                       ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(quick, 0)))
                                       : QString();
            sqlite3_finalize(quick);
            if (!check(step, def->fileName))
                return damage;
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
                damage = Damage{def->fileName, QStringLiteral("database disk image is malformed (%1)").arg(result)};
                close();
                return damage;
            }
        }
    }
    deepChecked_ = deepCheck;
    damageSeen_ = false;
    removeLeftoverSuperJournals();
    return std::nullopt;
}

void Database::removeLeftoverSuperJournals()
{
    if (!db_ || inTransaction() || leftoverSuperJournals(dir_, channelTableDef().fileName).isEmpty())
        return;
    // Write locks on both files: no commit of another connection can be
    // between creating a super-journal and naming it in its journals.
    sqlite3_busy_timeout(db_, 0);
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        for (const QString &path : leftoverSuperJournals(dir_, channelTableDef().fileName))
            QFile::remove(path);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void Database::ensureOpen(const QString &owner)
{
    if (db_)
        return;
    if (const auto damage = openFiles(owner, false))
        throw Error(engineMessage(ownerOf(damage->fileName, owner), SQLITE_CORRUPT,
                                  damage->reason + QStringLiteral(": ")
                                      + QDir::toNativeSeparators(filePath(damage->fileName)),
                                  QString()),
                    SQLITE_CORRUPT);
}

QStringList Database::openForReplace(const QString &owner)
{
    if (db_ && deepChecked_ && !damageSeen_)
        return {};
    // Opened afresh, so that every check runs on the files as they are now.
    if (db_) {
        close();
        notifyRollback();
    }
    QStringList notices;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto damage = openFiles(owner, true);
        if (!damage)
            return notices;
        const QString newName = setAside(dir_, damage->fileName, ownerOf(damage->fileName, owner));
        notices << QStringLiteral("Рабочая таблица %1 была повреждена или создана не этой программой (%2). "
                                  "Файл отложен под именем %3 в папке %4, вместо него создан новый.")
                       .arg(damage->fileName, damage->reason, newName, QDir::toNativeSeparators(dir_));
    }
    throw Error(owner + QStringLiteral(": не удалось создать рабочие таблицы заново в папке ")
                + QDir::toNativeSeparators(dir_));
}

Statement &Database::statement(const QString &sql, const QString &owner)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.insert(sql, std::make_shared<Statement>(db_, sql, owner, describe(owner, false), &damageSeen_));
    return **it;
}

void Database::exec(const QString &sql, const QString &owner, bool bothFiles)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        if (isDamageCode(rc))
            damageSeen_ = true;
        throw Error(engineMessage(owner, rc, text, describe(owner, bothFiles)), rc & 0xFF);
    }
}

bool Database::inTransaction() const
{
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void Database::rollback() noexcept
{
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    notifyRollback();
}

void Database::notifyRollback()
{
    for (const auto &listener : rollbackListeners_)
        listener();
}

Transaction::Transaction(Database &db, const QString &owner, Mode mode) : db_(db), owner_(owner), mode_(mode)
{
    db_.ensureOpen(owner_);
    if (db_.inTransaction())
        return;
    // IMMEDIATE takes the write locks at once, so a table file locked by
    // another process fails here, after the busy wait, before any change.
    db_.exec(mode == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), owner_, true);
    outer_ = true;
}

Transaction::~Transaction()
{
    if (outer_ && !done_)
        db_.rollback();
}

void Transaction::commit()
{
    if (!outer_ || done_)
        return;
    db_.exec(QStringLiteral("COMMIT"), owner_, true);
    done_ = true;
    if (mode_ == Write)
        db_.removeLeftoverSuperJournals();
}

} // namespace store
