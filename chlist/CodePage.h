#pragma once
// The single-byte code pages names in a channel list may be written in,
// from the program's own tables: every system the program runs on decodes
// a name the same way, whether or not its own converters know the code
// page. Each byte is one character.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace chlist {

class CodePage {
public:
    // The code page named `name`: its usual name ("windows-1251", "KOI8-R",
    // "IBM866", "ISO-8859-5"), in any letter case, with or without the
    // dashes, or a common other name ("cp1251", "cp866", "latin1");
    // invalid when the program has no table for it.
    static CodePage named(const QString &name);
    // The usual names of every code page there is a table for.
    static QStringList names();

    bool isValid() const { return table_ != nullptr; }
    // The usual name; empty when invalid.
    QString name() const;
    // Each byte as its character (a byte the code page leaves unused as the
    // control character of that number, as the common converters read it);
    // empty when invalid.
    QString decode(QByteArrayView bytes) const;

private:
    const struct CodePageTable *table_ = nullptr;
};

} // namespace chlist
