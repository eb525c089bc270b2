#include "store/Schema.h"

#include "chlist/Layout.h"
#include "store/Fields.h"

namespace store {

int TableDef::fieldIndex(const QString &name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TableDef::tablesSql(const QString &table, const QString &blobTableName) const
{
    QString sql = tableSql.arg(table);
    if (!blobTable.isEmpty())
        sql += blobTableSql.arg(blobTableName);
    return sql;
}

namespace {

QString fullSortKey(const QString &name)
{
    QString key = name.toUpper();
    key.replace(QChar(0x0401), QChar(0x0415)); // Ё -> Е
    return key;
}

} // namespace

QString sortKey(const QString &name)
{
    // Channel names are mostly ASCII and Russian letters, whose capitals lie
    // a fixed step away, one character for one: those are mapped here, in
    // one pass. A name with any other character takes Qt's full case
    // mapping, which is what the key is.
    QString key(name.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z')
                c -= 0x20;
        } else if (c >= 0x0430 && c <= 0x044F) { // а..я
            c -= 0x20;
        } else if (c >= 0x0450 && c <= 0x045F) { // ѐ..џ
            c -= 0x50;
        } else if (c < 0x0400 || c > 0x042F) { // not already a capital
            return fullSortKey(name);
        }
        out[i] = c == 0x0401 ? QChar(0x0415) : QChar(c); // Ё -> Е
    }
    return key;
}

std::int64_t clusteredRowid(double clusterValue, std::int64_t id)
{
    const std::int64_t high = clusterValue >= 0 && clusterValue <= 0xFFFF ? std::int64_t(clusterValue) : 0;
    return (high << 32) | id;
}

const TableDef &satelliteTableDef()
{
    static const TableDef def{
        QStringLiteral("SATNAME"),
        QStringLiteral("sat"),
        QStringLiteral("SATNAME.db"),
        {
            {field::ID, FieldKind::AutoInc},
            {field::SatName, FieldKind::String},
            {field::SatNo, FieldKind::Number},
        },
        {
            {index::SatName, {field::SatKey, field::ID}},
        },
        field::SatKey,
        field::SatName,
        QString(),
        QString(),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (ID INTEGER PRIMARY KEY, SatName TEXT, SatNo REAL, SatKey TEXT);"),
        QString(),
        false,
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS sat.SatName_key AFTER UPDATE OF SatName ON SATNAME"
                       " WHEN NEW.SatKey IS OLD.SatKey AND NEW.SatName IS NOT OLD.SatName"
                       " BEGIN UPDATE SATNAME SET SatKey = NULL WHERE rowid = NEW.rowid; END;"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sat.SatName_i ON SATNAME(SatKey);"),
    };
    return def;
}

const TableDef &channelTableDef()
{
    static const TableDef def{
        QStringLiteral("CHBASE"),
        QStringLiteral("main"),
        QStringLiteral("CHBASE.DB"),
        {
            {field::ID, FieldKind::AutoInc},
            {field::Stat, FieldKind::Number},
            {field::SatNo, FieldKind::Number},
            // 65535 (0xFFFF) marks "no number" in the file, so the largest
            // number a channel can be given is 65534; a channel without a
            // number has the field empty, so 0 is no number to type.
            {field::ChNo, FieldKind::Number, true, 1, chlist::kMaxChannelNumber, QStringLiteral("№ канала")},
            {field::ChName, FieldKind::String},
            {field::Data, FieldKind::Blob},
        },
        {
            {index::ChName, {field::ChKey, field::ID}},
            {index::ID, {field::ID}},
            // By number, channels without one last, then by name.
            {index::ChNo, {QStringLiteral("coalesce(ChNo, 1e9)"), field::ChKey, field::ID}},
        },
        field::ChKey,
        field::ChName,
        // A satellite's channels are stored together (clustered by SatNo),
        // so that numbering one satellite rewrites few pages; the record
        // bytes are kept apart in CHDATA, by ID, so that numbering does not
        // rewrite them. ID_i keeps import order; a row inserted without an
        // ID (by another client) gets the next one. ChView_i serves a
        // satellite's channel view in name order straight from the index.
        // Another client deleting a row or changing its ID takes its record
        // along.
        field::SatNo,
        QStringLiteral("CHDATA"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                       " ID INTEGER, Stat REAL, SatNo REAL, ChNo REAL, ChName TEXT, ChKey TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ID INTEGER PRIMARY KEY, Data BLOB);"),
        true,
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS main.CHBASE_id AFTER INSERT ON CHBASE WHEN NEW.ID IS NULL"
                       " BEGIN UPDATE CHBASE SET ID = (SELECT coalesce(max(ID), 0) + 1 FROM CHBASE)"
                       " WHERE rowid = NEW.rowid; END;"
                       "CREATE TRIGGER IF NOT EXISTS main.ChName_key AFTER UPDATE OF ChName ON CHBASE"
                       " WHEN NEW.ChKey IS OLD.ChKey AND NEW.ChName IS NOT OLD.ChName"
                       " BEGIN UPDATE CHBASE SET ChKey = NULL WHERE rowid = NEW.rowid; END;"
                       "CREATE TRIGGER IF NOT EXISTS main.CHBASE_data_delete AFTER DELETE ON CHBASE"
                       " BEGIN DELETE FROM CHDATA WHERE ID = OLD.ID; END;"
                       "CREATE TRIGGER IF NOT EXISTS main.CHBASE_data_id AFTER UPDATE OF ID ON CHBASE"
                       " WHEN NEW.ID IS NOT OLD.ID"
                       " BEGIN UPDATE OR REPLACE CHDATA SET ID = NEW.ID WHERE ID = OLD.ID; END;"),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS main.ID_i ON CHBASE(ID);"
                       "CREATE INDEX IF NOT EXISTS main.ChName_i ON CHBASE(ChKey, ID);"
                       "CREATE INDEX IF NOT EXISTS main.ChView_i ON CHBASE(SatNo, Stat, ChKey, ID);"),
    };
    return def;
}

} // namespace store
