#include "store/Database.h"

#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/System.h"
#include "store/Error.h"
#include "store/Schema.h"
#include "store/SideFiles.h"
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
    statements_.clear(); // finalized before the handle closes
    connection_.reset();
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
        return QStringLiteral(": %1, %2")
            .arg(QDir::toNativeSeparators(filePath(channelTableDef().fileName)),
                 QDir::toNativeSeparators(filePath(satelliteTableDef().fileName)));
    const auto it = fileOf_.find(owner);
    return it == fileOf_.end() ? QString() : QStringLiteral(": ") + QDir::toNativeSeparators(filePath(*it));
}

std::optional<DamagedFile> Database::openFiles(const QString &owner, bool deepCheck)
{
    if (dir_.isEmpty())
        dir_ = workingFolder();
    refuseSharedFolder(dir_);
    lock_.acquire(dir_);
    try {
        connection_ = std::make_unique<Connection>(
            dir_, owner, deepCheck,
            [this](const QString &fileName, const QString &fallback) { return ownerOf(fileName, fallback); });
    } catch (const DamagedFile &damage) {
        return damage;
    }
    ++connections_;
    deepChecked_ = deepCheck;
    damageSeen_ = false;
    removeLeftoverSuperJournals();
    return std::nullopt;
}

QString Database::workingFolder()
{
    const QString path = QDir::currentPath();
    if (!path.isEmpty()) {
        // The path as text must lead back to this very folder: a name that
        // is not UTF-8 comes out with "\uFFFD" in it, which leads nowhere or
        // to another folder, where the tables must not go.
        if (!platform::isWorkingFolder(platform::nativeName(path)))
            throw Error(QStringLiteral("%1, и рабочие таблицы SATNAME.db и CHBASE.DB в ней не найти по имени. "
                                       "Переименуйте папку или запустите программу из другой")
                            .arg(path.contains(QChar(0xFFFD))
                                     ? QStringLiteral("Имя текущей папки программы %1 не в кодировке UTF-8")
                                           .arg(QDir::toNativeSeparators(path))
                                     : QStringLiteral("Текущая папка программы %1 недоступна по своему имени")
                                           .arg(QDir::toNativeSeparators(path))));
        return path;
    }
    // The system may still know where the folder was.
    const QString was = platform::fromNativeName(platform::deletedWorkingFolder());
    if (was.isEmpty())
        throw Error(QStringLiteral("Текущая папка программы удалена или недоступна: рабочим таблицам SATNAME.db и "
                                   "CHBASE.DB негде храниться. Запустите программу из существующей папки"));
    throw Error(QStringLiteral("Текущая папка программы %1 удалена или недоступна: рабочим таблицам SATNAME.db и "
                               "CHBASE.DB негде храниться. Запустите программу из существующей папки")
                    .arg(QDir::toNativeSeparators(was)));
}

void Database::refuseSharedFolder(const QString &folder)
{
    // The engine makes the files beside a table (journals, the log and its
    // index) afresh during a run, by name, long after they were checked: in
    // a folder everyone may write to (such as /tmp), someone else could put
    // a link there in the meantime and have this user's writes land in a
    // file of theirs.
    platform::FileInfo info;
    if (platform::systemFiles().infoOf(platform::nativeName(folder), info) == 0
        && (info.permissions & platform::kOthersWrite))
        throw Error(QStringLiteral("Папка %1 открыта для записи всем пользователям: рядом с рабочими таблицами "
                                   "SATNAME.db и CHBASE.DB в ней кто угодно может подложить свои файлы. "
                                   "Рабочие таблицы там не открыты; запустите программу из своей папки")
                        .arg(QDir::toNativeSeparators(folder)));
}

void Database::removeLeftoverSuperJournals()
{
    if (!connection_ || inTransaction() || leftoverSuperJournals(dir_, channelTableDef().fileName).isEmpty())
        return;
    // Write locks on both files: no commit of another connection can be
    // between creating a super-journal and naming it in its journals.
    sqlite3_busy_timeout(handle(), 0);
    if (sqlite3_exec(handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        for (const QString &path : leftoverSuperJournals(dir_, channelTableDef().fileName))
            QFile::remove(path);
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_busy_timeout(handle(), kBusyTimeoutMs);
}

void Database::ensureOpen(const QString &owner)
{
    if (connection_)
        return;
    if (const auto damage = openFiles(owner, false))
        throw *damage;
}

QStringList Database::openForReplace(const QString &owner)
{
    if (connection_ && deepChecked_ && !damageSeen_)
        return {};
    // Opened afresh, so that every check runs on the files as they are now.
    if (connection_) {
        close();
        notifyRollback();
    }
    QStringList notices;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto damage = openFiles(owner, true);
        if (!damage)
            return notices;
        const QString fileOwner = ownerOf(damage->fileName(), owner);
        platform::FileInfo st;
        platform::FileSystem &calls = platform::systemFiles();
        const bool tableFileThere = calls.linkInfoOf(platform::nativeName(filePath(damage->fileName())), st) == 0;
        QString newName;
        try {
            newName = setAside(dir_, damage->fileName(), fileOwner);
        } catch (const Error &e) {
            // Why the file had to go too, and what the user can do.
            throw Error(e.message()
                            + QStringLiteral(". Использовать его нельзя: %1. Уберите его из папки %2 или запустите "
                                             "программу из другой папки")
                                  .arg(damage->reason(), QDir::toNativeSeparators(dir_)),
                        e.extendedCode());
        }
        if (tableFileThere) {
            notices << QStringLiteral("Рабочая таблица %1 была повреждена или создана не этой программой (%2). "
                                      "Файл отложен под именем %3 в папке %4, вместо него создан новый.")
                           .arg(damage->fileName(), damage->reason(), newName, QDir::toNativeSeparators(dir_));
        } else {
            // Only files beside a missing table moved: name those.
            QStringList moved;
            for (const QString &suffix : kCompanionSuffixes)
                if (calls.linkInfoOf(platform::nativeName(filePath(newName + suffix)), st) == 0)
                    moved << newName + suffix;
            notices << QStringLiteral("Рядом с рабочей таблицей %1, которой в папке не было, лежал чужой файл (%2). "
                                      "Он отложен под именем %3 в папке %4.")
                           .arg(damage->fileName(), damage->reason(), moved.join(QStringLiteral(", ")),
                                QDir::toNativeSeparators(dir_));
        }
    }
    throw Error(owner + QStringLiteral(": не удалось создать рабочие таблицы заново в папке ")
                + QDir::toNativeSeparators(dir_));
}

Statement &Database::statement(const QString &sql, const QString &owner)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.insert(
            sql, std::make_shared<Statement>(handle(), sql, owner, describe(owner, false), &damageSeen_));
    return **it;
}

void Database::exec(const QString &sql, const QString &owner, bool bothFiles)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        if (isDamageCode(rc))
            damageSeen_ = true;
        throw Error(engineMessage(owner, rc, text, describe(owner, bothFiles), sqlite3_system_errno(handle())),
                    extendedCode(handle(), rc), text);
    }
}

bool Database::inTransaction() const
{
    return handle() && sqlite3_get_autocommit(handle()) == 0;
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(handle());
}

void Database::setJournalModes(const QString &owner, const QString &pragma)
{
    for (const TableDef *def : {&channelTableDef(), &satelliteTableDef()}) {
        if (!def->writeAheadLog)
            continue;
        // A failure names this file, whoever asked.
        const QString fileOwner = ownerOf(def->fileName, owner);
        Statement &query = statement(QStringLiteral("PRAGMA %1.journal_mode%2").arg(def->schema, pragma), fileOwner);
        ResetGuard reset(query);
        const QString mode = query.step() ? query.toText(0) : QString();
        if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            throw Error(engineMessage(fileOwner, SQLITE_BUSY, QStringLiteral("database is locked"),
                                      QStringLiteral(": ") + QDir::toNativeSeparators(filePath(def->fileName))),
                        SQLITE_BUSY);
    }
}

void Database::useRollbackJournals(const QString &owner)
{
    // The switch writes the log back into the file first; it fails while
    // another connection has the file open in WAL mode.
    setJournalModes(owner, QStringLiteral("=DELETE"));
}

void Database::checkRollbackJournals(const QString &owner)
{
    setJournalModes(owner, QString());
}

void Database::useWriteAheadLogs() noexcept
{
    if (!handle() || inTransaction())
        return;
    for (const TableDef *def : {&channelTableDef(), &satelliteTableDef()})
        if (def->writeAheadLog)
            sqlite3_exec(handle(), QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(def->schema).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
}

void Database::rollback() noexcept
{
    if (inTransaction())
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    notifyRollback();
}

std::uint64_t Database::onRollback(std::function<void()> listener)
{
    rollbackListeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

void Database::removeRollbackListener(std::uint64_t id) noexcept
{
    std::erase_if(rollbackListeners_, [id](const auto &entry) { return entry.first == id; });
}

void Database::notifyRollback()
{
    for (const auto &[id, listener] : rollbackListeners_)
        listener();
}

void Transaction::refuseNesting() const
{
    if (db_.inTransaction())
        throw Error(owner_ + QStringLiteral(": a transaction is already open"));
}

Transaction Transaction::joinOrBegin(Database &db, const QString &owner, const TableDef &table)
{
    if (db.inTransaction())
        return Transaction(db, owner, Joined{});
    return Transaction(db, owner, table);
}

Transaction::Transaction(Database &db, const QString &owner, Mode mode) : db_(db), owner_(owner), mode_(mode)
{
    db_.ensureOpen(owner_);
    refuseNesting();
    if (mode == Write)
        db_.useRollbackJournals(owner_);
    // IMMEDIATE takes the write locks at once, so a table file locked by
    // another process fails here, after the busy wait, before any change.
    try {
        db_.exec(mode == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), owner_, true);
        outer_ = true;
        // Another program could have switched a file back to its log before
        // the write locks were taken: the commit would not cover both files
        // as one then.
        if (mode == Write)
            db_.checkRollbackJournals(owner_);
    } catch (...) {
        if (outer_)
            db_.rollback();
        outer_ = false;
        if (mode == Write)
            db_.useWriteAheadLogs();
        throw;
    }
}

Transaction::Transaction(Database &db, const QString &owner, const TableDef &table)
    : db_(db), owner_(owner), mode_(Write), bothFiles_(false)
{
    db_.ensureOpen(owner_);
    refuseNesting();
    db_.exec(QStringLiteral("BEGIN"), owner_);
    outer_ = true;
    // A write that changes nothing takes the file's write lock now, after
    // the busy wait, before any change; the other file stays unlocked.
    try {
        db_.exec(QStringLiteral("UPDATE %1 SET ID = ID WHERE 0").arg(table.qualified()), owner_);
    } catch (...) {
        db_.rollback();
        throw;
    }
}

Transaction::~Transaction()
{
    if (outer_ && !done_) {
        db_.rollback();
        if (mode_ == Write && bothFiles_)
            db_.useWriteAheadLogs();
    }
}

void Transaction::commit()
{
    if (!outer_ || done_)
        return;
    db_.exec(QStringLiteral("COMMIT"), owner_, bothFiles_);
    done_ = true;
    // Only a commit over both files can have used a super-journal.
    if (mode_ == Write && bothFiles_) {
        db_.removeLeftoverSuperJournals();
        db_.useWriteAheadLogs();
    }
}

} // namespace store
