#pragma once
// Hand-built channel list files and a scratch working directory for tests.

#include "chlist/Layout.h"
#include "operations/FileError.h"
#include "platform/FileSystem.h"
#include "store/Error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable test output for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace fixtures {

inline void putU16(QByteArray &bytes, std::size_t offset, std::uint16_t value)
{
    bytes[qsizetype(offset)] = char(value & 0xFF);
    bytes[qsizetype(offset + 1)] = char(value >> 8);
}

// Builds a channel list file byte by byte from named fields.
class ChlistBuilder {
public:
    ChlistBuilder() : header_(qsizetype(chlist::kHeaderSize), '\0')
    {
        // Bytes nobody interprets, so that a round trip shows they survive.
        for (std::size_t i = 0; i < chlist::kSlotStart; ++i)
            header_[qsizetype(i)] = char(0xA0 + i);
    }

    // `name` is raw bytes; a NUL is added unless `terminate` is false.
    ChlistBuilder &satellite(std::size_t slot, std::uint16_t number, const QByteArray &name, bool terminate = true)
    {
        const std::size_t at = chlist::kSlotStart + slot * chlist::kSlotStride;
        putU16(header_, at + chlist::kSlotNumber, number);
        header_[qsizetype(at + 2)] = char(0x5A); // not interpreted
        QByteArray text = name;
        if (terminate)
            text.append('\0');
        for (qsizetype i = 0; i < text.size() && at + chlist::kSlotName + std::size_t(i) < chlist::kHeaderSize; ++i)
            header_[qsizetype(at + chlist::kSlotName) + i] = text[i];
        return *this;
    }

    // A channel record; every byte nobody interprets is set from the record's
    // index, and bytes 123-124 hold `oldNumber`.
    ChlistBuilder &channel(std::uint16_t satNo, bool active, const QByteArray &name, std::uint16_t oldNumber = 0x1234)
    {
        QByteArray record(qsizetype(chlist::kRecordSize), '\0');
        const char fill = char(0x30 + records_.size() / qsizetype(chlist::kRecordSize));
        for (qsizetype i = 0; i < record.size(); ++i)
            record[i] = char(fill + i % 7);
        putU16(record, chlist::kRecordSatNo, satNo);
        record[qsizetype(chlist::kRecordState)] = active ? char(1) : char(0);
        const QByteArray text = name.left(qsizetype(chlist::kRecordChNo - chlist::kRecordName) - 1) + '\0';
        for (qsizetype i = 0; i < text.size(); ++i)
            record[qsizetype(chlist::kRecordName) + i] = text[i];
        putU16(record, chlist::kRecordChNo, oldNumber);
        records_ += record;
        return *this;
    }

    // A raw record, taken as it is (possibly shorter than a record).
    ChlistBuilder &rawTail(const QByteArray &bytes)
    {
        records_ += bytes;
        return *this;
    }

    QByteArray header() const { return header_; }
    QByteArray bytes() const { return header_ + records_; }

private:
    QByteArray header_;
    QByteArray records_;
};

// The sample list the window, command-line and end-to-end tests share:
// satellites 300 "Hotbird" and 256 "Астра" (the satellite grid lists
// Hotbird first); records Zeta, alpha (300), One (256), Off (300, inactive),
// бета (300), in that order. Hotbird's active channels by name: alpha,
// Zeta, бета. Tests that need more add slots and records to it.
inline ChlistBuilder sampleList()
{
    return ChlistBuilder()
        .satellite(0, 300, "Hotbird")
        .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0") // Астра
        .channel(300, true, "Zeta")
        .channel(300, true, "alpha")
        .channel(256, true, "One")
        .channel(300, false, "Off")
        .channel(300, true, "\xE1\xE5\xF2\xE0"); // бета
}

inline QByteArray sampleFile()
{
    return sampleList().bytes();
}

inline QByteArray cp1251(const char *text)
{
    return QByteArray(text);
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// What an Export of `input` must give: bytes 123-124 of record i set to
// numbers[i] (0 = no number, written FF FF; records past the end of
// `numbers` have none), a short header and a partial last record padded
// with zeros to full size, every other byte as it was.
inline QByteArray withNumbers(const QByteArray &input, const std::vector<std::uint16_t> &numbers)
{
    QByteArray out = input;
    if (out.size() < qsizetype(chlist::kHeaderSize))
        out.resize(qsizetype(chlist::kHeaderSize), '\0');
    const qsizetype records = (out.size() - qsizetype(chlist::kHeaderSize) + qsizetype(chlist::kRecordSize) - 1)
                              / qsizetype(chlist::kRecordSize);
    out.resize(qsizetype(chlist::kHeaderSize) + records * qsizetype(chlist::kRecordSize), '\0');
    for (qsizetype i = 0; i < records; ++i) {
        const std::uint16_t n = std::size_t(i) < numbers.size() ? numbers[std::size_t(i)] : 0;
        putU16(out, chlist::kHeaderSize + std::size_t(i) * chlist::kRecordSize + chlist::kRecordChNo,
               n == 0 ? 0xFFFF : n);
    }
    return out;
}

// The input with the records given a number in `numbers` changed, and the
// others (0 in `numbers`, or past its end) as read: what a save that keeps
// the numbers the file had writes.
inline QByteArray withNumbersKept(const QByteArray &input, const std::vector<std::uint16_t> &numbers)
{
    QByteArray out = input;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != 0)
            putU16(out, chlist::kHeaderSize + i * chlist::kRecordSize + chlist::kRecordChNo, numbers[i]);
    return out;
}

// The message of the failure an action throws for the user to see; empty
// when it throws none.
inline QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const store::Failure &e) {
        return e.message();
    }
    return QString();
}

// The file error an action throws; nothing when it throws none. Any other
// failure goes on to the test, which then fails on it.
inline std::optional<ops::FileError> fileErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ops::FileError &e) {
        return e;
    }
    return std::nullopt;
}

// SQLite's result code carried by the store::Error an action throws; -1
// when it throws none.
inline int errorCodeOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const store::Error &e) {
        return e.sqliteCode();
    }
    return -1;
}

// Where two byte strings first differ ("" when they are equal).
inline std::string difference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size())
           + ", first difference at byte " + std::to_string(at) + ": " + actual.mid(at, 8).toHex(' ').toStdString()
           + " instead of " + expected.mid(at, 8).toHex(' ').toStdString();
}

#ifdef SQLITE3_SHELL
// Runs `sql` in the stock sqlite3 shell on `file`, as another program
// would: what it printed, then its errors, trimmed. A shell that did not
// run, or failed without a word, says so, so that an empty answer always
// means a quiet success.
inline QString runShell(const QString &file, const QString &sql)
{
    QProcess shell;
#ifdef _WIN32
    // The shell for Windows takes its arguments in the ANSI code page, which
    // cannot carry every name: the statements go through its input, as
    // UTF-8, stopping at the first error as they do as an argument.
    shell.start(QStringLiteral(SQLITE3_SHELL), {QStringLiteral("-bail"), file});
    shell.write(sql.toUtf8() + '\n');
    shell.closeWriteChannel();
#else
    shell.start(QStringLiteral(SQLITE3_SHELL), {file, sql});
#endif
    if (!shell.waitForFinished())
        return QStringLiteral("the sqlite3 shell did not run: ") + shell.errorString();
    QString said = QString::fromUtf8(shell.readAllStandardOutput()).trimmed()
                   + QString::fromUtf8(shell.readAllStandardError()).trimmed();
#ifdef _WIN32
    said.remove(QLatin1Char('\r')); // its lines end in CR LF there
#endif
    if (said.isEmpty() && (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0))
        return QStringLiteral("the sqlite3 shell failed with exit code %1").arg(shell.exitCode());
    return said;
}

// The stock sqlite3 shell holding an exclusive lock on a table file, as
// another program could, until release() or the end of the holder's life.
class ShellLock {
public:
    // `statements` run first and must print something; by default the
    // shell takes the write lock and keeps it.
    explicit ShellLock(const QString &file, const char *statements = "BEGIN EXCLUSIVE; SELECT 'locked';\n")
    {
        shell_.start(QStringLiteral(SQLITE3_SHELL), {file});
        if (!shell_.waitForStarted())
            qFatal("cannot start %s", SQLITE3_SHELL);
        shell_.write(statements);
        if (!shell_.waitForReadyRead(5000))
            qFatal("the sqlite3 shell did not take the lock on %s", qPrintable(file));
    }
    ~ShellLock() { release(); }
    ShellLock(const ShellLock &) = delete;
    ShellLock &operator=(const ShellLock &) = delete;

    void release()
    {
        if (shell_.state() == QProcess::NotRunning)
            return;
        shell_.write(".quit\n");
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished())
            shell_.kill();
    }

private:
    QProcess shell_;
};
#endif

// The free space the system reports, as if the disk were that full.
class FreeSpace : public platform::FileSystem {
public:
    explicit FreeSpace(std::int64_t bytes) : bytes_(bytes) {}
    int freeSpace(const std::string &path, std::int64_t &bytes) override
    {
        const int result = platform::FileSystem::freeSpace(path, bytes);
        bytes = bytes_ / 1024 * 1024;
        return result;
    }

private:
    std::int64_t bytes_;
};

// A fresh temporary directory made the current directory for the test's
// lifetime, since the working tables live in the current directory.
class WorkDir {
public:
    WorkDir() : WorkDir(QString()) {}
    // In a folder under `base` (e.g. memory-backed /dev/shm, where syncs
    // cost nothing, for tests that run an operation thousands of times).
    explicit WorkDir(const QString &base)
        : dir_(base.isEmpty() || !QFileInfo(base).isDir() ? QDir::tempPath() + QStringLiteral("/qt_temp-XXXXXX")
                                                          : base + QStringLiteral("/numerate-test-XXXXXX")),
          previous_(QDir::currentPath())
    {
        if (!dir_.isValid() || !QDir::setCurrent(dir_.path()))
            qFatal("cannot enter a temporary directory");
    }
    ~WorkDir() { QDir::setCurrent(previous_); }
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

} // namespace fixtures
