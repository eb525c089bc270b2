// The code pages the program decodes names with, from its own tables: the
// same characters as the system's converter gives where it knows the page
// (so a list reads the same on every system), and the names users give.

#include "chlist/CodePage.h"
#include "chlist/ChannelList.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

TEST(CodePage, TablesDecodeAsTheSystemsConverter)
{
    int compared = 0;
    for (const QString &name : chlist::CodePage::names()) {
        QStringDecoder system(name.toLatin1().constData());
        if (!system.isValid())
            continue; // a system without that converter: the table alone
        const chlist::CodePage page = chlist::CodePage::named(name);
        for (int b = 1; b < 256; ++b) {
            system.resetState();
            const QByteArray byte(1, char(b));
            ASSERT_EQ(page.decode(byte), system.decode(byte)) << name.toStdString() << " byte " << b;
        }
        ++compared;
    }
    std::cout << "[ figures  ] " << compared << " of " << chlist::CodePage::names().size()
              << " tables compared with the system's converter\n";
}

TEST(CodePage, NamesAndBytes)
{
    const struct {
        const char *name;
        QByteArray bytes;
        const char16_t *text; // empty: the name is not a code page the program has
    } cases[] = {
        {"windows-1251", "\xCD\xD2\xC2 \xB8\xEB\xEA\xE0", u"НТВ ёлка"},
        {"WINDOWS-1251", "\xC0", u"А"},
        {"cp1251", "\xC0", u"А"},
        {"windows1251", "\xC0", u"А"},
        {"KOI8-R", "\xEE\xF4\xF7", u"НТВ"},
        {"koi8_r", "\xEE", u"Н"},
        {"IBM866", "\x8D\x92\x82", u"НТВ"},
        {"cp866", "\x8D", u"Н"},
        {"ISO-8859-5", "\xBD", u"Н"},
        {"iso8859-1", "\xC9toile", u"Étoile"},
        {"latin1", "\xD6", u"Ö"},
        {"windows-1252", "\x80", u"€"},
        {"UTF-8", "x", u""},
        {"Shift_JIS", "x", u""},
        {"", "x", u""},
        {"no-such-code", "x", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const chlist::CodePage page = chlist::CodePage::named(QString::fromLatin1(c.name));
        const QString expected = QString::fromUtf16(c.text);
        EXPECT_EQ(page.isValid(), !expected.isEmpty());
        EXPECT_EQ(page.decode(c.bytes), expected);
    }
    EXPECT_EQ(chlist::CodePage::named(QStringLiteral("cp1251")).name(), QStringLiteral("windows-1251"));
    // A byte the code page leaves unused reads as the converters read it: a
    // control character of the same number.
    EXPECT_EQ(chlist::CodePage::named(QStringLiteral("windows-1251")).decode("\x98"), QString(QChar(0x98)));
}

// Without a code page chosen, names are read in the system's ANSI code page
// where the program has a table for it, else in windows-1251: a Windows of
// another language reads a list in its own letters, and one whose ANSI code
// page is no single-byte one still reads the usual Cyrillic lists.
TEST(CodePage, DefaultFollowsTheSystemsAnsiCodePage)
{
    const struct {
        unsigned ansi;
        const char *expected;
    } cases[] = {
        {0, "windows-1251"}, // POSIX: no ANSI code page
        {1251, "windows-1251"},  {1250, "windows-1250"}, {1252, "windows-1252"}, {1253, "windows-1253"},
        {1257, "windows-1257"},  {1258, "windows-1258"}, {874, "windows-1251"}, // Thai: no table
        {932, "windows-1251"},                                                  // Japanese, several bytes a letter
        {936, "windows-1251"},                                                  // Simplified Chinese
        {65001, "windows-1251"}, // UTF-8 as the ANSI code page (Windows 10's beta option)
        {1200, "windows-1251"},  // UTF-16: never an ANSI code page, no table either
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ansi);
        EXPECT_EQ(chlist::defaultCodePageFor(c.ansi), QLatin1String(c.expected));
        EXPECT_TRUE(chlist::CodePage::named(chlist::defaultCodePageFor(c.ansi)).isValid());
    }
}

// Names written one byte a letter, as a list from a Russian receiver and
// one from a Western one hold them: the Cyrillic ones read as Russian in
// windows-1251, the Western ones as French or German in windows-1252.
TEST(CodePage, NamesThatLookCyrillic)
{
    // Encoded with the program's own table, so that the test needs no
    // converter of the system's.
    const auto bytes = [](const char *text, const char *codePage) {
        const chlist::CodePage page = chlist::CodePage::named(QLatin1String(codePage));
        QByteArray encoded;
        for (const QChar ch : QString::fromUtf8(text))
            for (int byte = 0; byte < 256; ++byte)
                if (page.decode(QByteArray(1, char(byte))) == QString(ch)) {
                    encoded += char(byte);
                    break;
                }
        return encoded;
    };
    const struct {
        const char *name;
        std::vector<const char *> names;
        const char *codePage;
        bool cyrillic;
    } cases[] = {
        {"Russian channels", {"Первый канал", "Россия 1", "НТВ", "Матч! Премьер", "BBC World"}, "windows-1251", true},
        {"one Russian name among Latin ones", {"Eurosport", "CNN", "Дождь"}, "windows-1251", true},
        {"Russian with Ё", {"Ёлка ТВ", "Ёж"}, "windows-1251", true},
        {"French channels", {"Télé Monte Carlo", "Canal+ Décalé", "Arte Français", "M6"}, "windows-1252", false},
        {"German channels", {"Das Erste", "ZDF", "Österreich 1", "Bayerisches Fernsehen Süd"}, "windows-1252", false},
        {"Latin names only", {"Eurosport", "CNN", "BBC"}, "windows-1252", false},
        {"no names", {}, "windows-1252", false},
        {"Turkish channels", {"Türk TV", "Kanal Dünya", "Şok"}, "windows-1254", false},
        {"Czech channels", {"Česká televize", "Nova Cinema", "Prima Zoom"}, "windows-1250", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> names;
        for (const char *name : c.names)
            names.push_back(bytes(name, c.codePage));
        EXPECT_EQ(chlist::looksCyrillic(names), c.cyrillic);
    }
    // The guess is made only where windows-1251's letters are Latin ones.
    for (const unsigned page : {1250u, 1252u, 1254u, 1257u, 1258u})
        EXPECT_TRUE(chlist::isLatinAnsiCodePage(page)) << page;
    for (const unsigned page : {0u, 1251u, 1253u, 1255u, 1256u, 866u, 65001u, 932u})
        EXPECT_FALSE(chlist::isLatinAnsiCodePage(page)) << page;
}
