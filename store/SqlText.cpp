#include "store/SqlText.h"

#include <QStringList>

namespace store {

QString SqlText::quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

SqlText::SqlText(const TableDef &def) : def_(def)
{
    QStringList plain, inserted;
    for (std::size_t i = 0; i < def_.fields.size(); ++i) {
        const FieldDef &field = def_.fields[i];
        if (field.kind != FieldKind::Blob) {
            plainFields_.push_back(int(i));
            plain << quoted(field.name);
        }
        if (field.kind != FieldKind::AutoInc || !def_.clusterField.isEmpty())
            inserted << quoted(field.name);
    }
    if (!def_.keyColumn.isEmpty())
        inserted << quoted(def_.keyColumn);
    if (!def_.clusterField.isEmpty())
        inserted << QStringLiteral("rowid");
    const QString table = def_.qualified();
    selectRow_ = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(plain.join(QLatin1Char(',')), table);
    insert_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, inserted.join(QLatin1Char(',')),
                       QStringList(inserted.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    deleteRow_ = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table);
    deleteAll_ = QStringLiteral("DELETE FROM ") + table;
    nextId_ = QStringLiteral("SELECT coalesce(max(ID), 0) + 1 FROM ") + table;
    if (!def_.keyColumn.isEmpty()) {
        const QString key = quoted(def_.keyColumn);
        anyKeyMissing_ = QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(table, key);
        keysMissing_ = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 IS NULL")
                           .arg(quoted(def_.keySource), table, key);
        setKey_ = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, key);
    }
}

QString SqlText::selectField(int field) const
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
        .arg(quoted(def_.fields[std::size_t(field)].name), def_.qualified());
}

const QString &SqlText::update(std::uint32_t fieldMask, bool withKey) const
{
    const std::uint64_t cacheKey = (std::uint64_t(fieldMask) << 1) | (withKey ? 1u : 0u);
    auto it = updates_.find(cacheKey);
    if (it != updates_.end())
        return *it;
    QStringList sets;
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (fieldMask & (1u << i))
            sets << quoted(def_.fields[i].name) + QStringLiteral(" = ?");
    if (withKey)
        sets << quoted(def_.keyColumn) + QStringLiteral(" = ?");
    return *updates_.insert(cacheKey, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                          .arg(def_.qualified(), sets.join(QStringLiteral(", "))));
}

QString SqlText::select(const QString &columns, const QString &where, const QString &orderBy) const
{
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, def_.qualified()) + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}

} // namespace store
