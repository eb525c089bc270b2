// Fuzz target: arbitrary text parsed as a table filter. Whatever the text,
// parsing either fails with an error or yields SQL that names only the
// table's own columns and has one parameter per number.

#include "store/Error.h"
#include "store/Filter.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const store::TableDef &table = store::channelTableDef();
    store::Filter filter;
    try {
        filter = store::Filter::parse(text, table, QStringLiteral("Table2"));
    } catch (const store::Error &) {
        return 0;
    }
    const QString sql = filter.whereSql(table);
    if (sql.count(QLatin1Char('?')) != qsizetype(filter.values().size())) {
        std::fprintf(stderr, "parameters and values disagree\n");
        std::abort();
    }
    // Between the quotes there may only be a field name of the table.
    const QStringList parts = sql.split(QLatin1Char('"'));
    for (qsizetype i = 1; i < parts.size(); i += 2)
        if (table.fieldIndex(parts[i]) < 0) {
            std::fprintf(stderr, "SQL names something else: %s\n", qPrintable(parts[i]));
            std::abort();
        }
    // Outside the quotes only our own words, "=", "?" and spaces.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString rest = parts[i];
        rest.remove(QStringLiteral(" WHERE "))
            .remove(QStringLiteral(" AND "))
            .remove(QStringLiteral(" = "))
            .remove(QLatin1Char('?'));
        if (!rest.trimmed().isEmpty()) {
            std::fprintf(stderr, "unexpected SQL text: %s\n", qPrintable(rest));
            std::abort();
        }
    }
    return 0;
}
