// File names as the system has them: bytes. A name that is not UTF-8, an
// empty one or one near the length limit is used exactly as given or
// refused with a message that says why; never another file written. And
// settings that cannot be kept are told, never written elsewhere. The
// built program is run with the names' raw bytes, as a shell gives them,
// and with the environment under test.

#include "Fixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

using fixtures::ChlistBuilder;
using fixtures::WorkDir;

namespace {

QByteArray list()
{
    return ChlistBuilder().satellite(0, 300, "A").channel(300, true, "b").channel(300, true, "a").bytes();
}

QByteArray listNumbered()
{
    return fixtures::withNumbers(list(), {2, 1});
}

struct ProgramRun {
    int code = -1;
    QString err;
};

// Runs the program in the current folder with these raw arguments, with
// the environment's `unset` variables removed and `set` ones ("NAME=value")
// added.
ProgramRun runProgram(const std::vector<QByteArray> &arguments, const std::vector<QByteArray> &unset = {},
                      const std::vector<QByteArray> &set = {})
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(channel[0]);
        dup2(channel[1], 2);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char *> argv{const_cast<char *>(NUMERATE_EXE)};
        for (const QByteArray &a : arguments)
            argv.push_back(const_cast<char *>(a.constData()));
        argv.push_back(nullptr);
        for (const QByteArray &name : unset)
            ::unsetenv(name.constData());
        for (const QByteArray &pair : set)
            ::putenv(const_cast<char *>(pair.constData()));
        execv(NUMERATE_EXE, argv.data());
        std::_Exit(127);
    }
    ::close(channel[1]);
    QByteArray err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, int(n));
    ::close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(err)};
}

// The names in the current folder, as raw bytes.
QSet<QByteArray> namesHere()
{
    QSet<QByteArray> names;
    DIR *dir = opendir(".");
    while (dirent *entry = dir ? readdir(dir) : nullptr)
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.insert(QByteArray(entry->d_name));
    if (dir)
        closedir(dir);
    return names;
}

QByteArray raw(const QByteArray &name)
{
    QByteArray bytes;
    if (FILE *f = std::fopen(name.constData(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, qsizetype(n));
        std::fclose(f);
    }
    return bytes;
}

// Writes by raw name (a name Qt's text could not carry).
void writeRaw(const QByteArray &name, const QByteArray &bytes)
{
    FILE *f = std::fopen(name.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fclose(f);
}

QByteArray cyrillic(int letters)
{
    QByteArray name;
    for (int i = 0; i < letters; ++i)
        name += "\xD1\x8F"; // я
    return name;
}

const QSet<QByteArray> kTables{"CHBASE.DB", "SATNAME.db"};

struct NameCase {
    const char *what;
    QByteArray input; // made with the list in it
    std::vector<QByteArray> arguments;
    int code;                 // exit code
    const char *says;         // in the message; empty when it succeeds
    QSet<QByteArray> written; // names besides the input and the tables after the run
    QByteArray saved;         // the file that must hold the numbered list
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.what;
}

class FileNames : public ::testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(FileNames, AreUsedExactlyOrRefused)
{
    const NameCase &c = GetParam();
    WorkDir dir;
    writeRaw(c.input, list());
    const ProgramRun run = runProgram(c.arguments);
    EXPECT_EQ(run.code, c.code) << run.err.toStdString();
    if (*c.says) {
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("нет такого файла"))) << run.err.toStdString();
    }
    QSet<QByteArray> expected = c.written;
    expected.insert(c.input);
    QSet<QByteArray> now = namesHere();
    now -= kTables; // made by an Import, or not yet
    EXPECT_EQ(now, expected);
    if (!c.saved.isEmpty()) {
        EXPECT_EQ(fixtures::difference(raw(c.saved), listNumbered()), "");
    }
    if (c.saved != c.input) {
        EXPECT_EQ(raw(c.input), list()) << "the input is never changed";
    }
    // Names the temporary folder's own clean-up cannot spell.
    for (const QByteArray &name : namesHere())
        ::unlink(name.constData());
}

INSTANTIATE_TEST_SUITE_P(
    HostileFolder, FileNames,
    ::testing::Values(
        NameCase{"an input named in Latin-1",
                 "caf\xE9.chl",
                 {"--renumber", "caf\xE9.chl", "-o", "out.chl"},
                 1,
                 "не в кодировке UTF-8",
                 {},
                 {}},
        NameCase{"an output named in Latin-1",
                 "in.chl",
                 {"--renumber", "in.chl", "-o", "o\xE9ut.chl"},
                 1,
                 "не в кодировке UTF-8",
                 {},
                 {}},
        NameCase{"an input with a real replacement character",
                 "x\xEF\xBF\xBD.chl",
                 {"--renumber", "x\xEF\xBF\xBD.chl", "-o", "out.chl"},
                 0,
                 "",
                 {"out.chl"},
                 "out.chl"},
        NameCase{"an empty output", "in.chl", {"--renumber", "in.chl", "-o", ""}, 2, "Пустое имя файла", {}, {}},
        NameCase{"an empty input", "in.chl", {"--renumber", "", "-o", "out.chl"}, 2, "Пустое имя файла", {}, {}},
        // 246 bytes: the temporary names used to add 11 to it.
        NameCase{"a long name saved back with its backup",
                 cyrillic(121) + ".chl",
                 {"--renumber", cyrillic(121) + ".chl"},
                 0,
                 "",
                 {cyrillic(121) + ".chl.bak"},
                 cyrillic(121) + ".chl"},
        NameCase{"a long new name",
                 "in.chl",
                 {"--renumber", "in.chl", "-o", cyrillic(125) + ".chl"},
                 0,
                 "",
                 {cyrillic(125) + ".chl"},
                 cyrillic(125) + ".chl"},
        // 254 bytes: its ".bak" would not fit, so it is not replaced.
        NameCase{"a name whose backup would be too long",
                 cyrillic(125) + ".chl",
                 {"--renumber", cyrillic(125) + ".chl"},
                 1,
                 "имя резервной копии",
                 {},
                 {}}));

namespace {

struct SettingsCase {
    const char *what;
    // Makes the settings' place unusable in `config`, the folder given as
    // XDG_CONFIG_HOME (empty: neither it nor HOME is set).
    std::function<void(const QString &config)> spoil;
    const char *says;
};

void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.what;
}

class UnsavedSettings : public ::testing::TestWithParam<SettingsCase> {};

} // namespace

// A code page chosen with --codepage that cannot be kept is told: --renumber
// still does its job in it, and given alone (keeping it is the whole job)
// the exit code says it failed; without a home folder nothing is written
// anywhere (the root of the file system included).
TEST_P(UnsavedSettings, AreToldAndNeverWrittenElsewhere)
{
    const SettingsCase &c = GetParam();
    WorkDir dir;
    fixtures::writeFile(dir.path("in.chl"), list());
    const QString config = dir.path("config");
    const bool noHome = c.spoil == nullptr;
    if (!noHome) {
        ASSERT_TRUE(QDir().mkpath(config));
        c.spoil(config);
    }
    const bool rootHadOne = QFile::exists(QStringLiteral("/.config/velmora/velmora-numerate.conf"));
    const QByteArray xdg = "XDG_CONFIG_HOME=" + QFile::encodeName(config);
    const ProgramRun run =
        noHome ? runProgram({"--renumber", "in.chl", "-o", "out.chl", "--codepage", "windows-1252"},
                            {"HOME", "XDG_CONFIG_HOME"})
               : runProgram({"--renumber", "in.chl", "-o", "out.chl", "--codepage", "windows-1252"}, {}, {xdg});
    // Told, and used for this run all the same: the job is done.
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.path("out.chl")));
    // Given alone, keeping it is the whole job: that fails.
    const ProgramRun alone = noHome ? runProgram({"--codepage", "windows-1252"}, {"HOME", "XDG_CONFIG_HOME"})
                                    : runProgram({"--codepage", "windows-1252"}, {}, {xdg});
    EXPECT_EQ(alone.code, 1) << alone.err.toStdString();
    EXPECT_TRUE(alone.err.contains(QString::fromUtf8(c.says))) << alone.err.toStdString();
    if (!rootHadOne) {
        EXPECT_FALSE(QFile::exists(QStringLiteral("/.config/velmora/velmora-numerate.conf")));
    }
}

INSTANTIATE_TEST_SUITE_P(HostileFolder, UnsavedSettings,
                         ::testing::Values(SettingsCase{"the settings file is a folder",
                                                        [](const QString &config) {
                                                            ASSERT_TRUE(QDir().mkpath(
                                                                config + "/velmora/velmora-numerate.conf"));
                                                        },
                                                        "Не удалось сохранить настройку в файле"},
                                           SettingsCase{"the settings folder is a file",
                                                        [](const QString &config) {
                                                            fixtures::writeFile(config + "/velmora", QByteArray("x"));
                                                        },
                                                        "Не удалось сохранить настройку в файле"},
                                           SettingsCase{"no home folder", nullptr, "не задана домашняя папка"}));
