/*
 * Turns a filter text such as "ChNo = 5 and SatNo = ChNo" into a list of comparisons, and that
 * list into an SQL condition. Filter::parse() pulls tokens from the Lexer one at a time and throws
 * store::Error at the first that does not fit. whereSql() then writes a placeholder for each
 * number, and values() returns those numbers in the same order for binding.
 */
#include "store/Filter.h"

#include "store/Error.h"

#include <QLocale>

namespace store {

namespace {

struct Token {
    enum Kind { End, Word, Number, Equals, Bad } kind = End;
    QString text;
};

class Lexer {
public:
    explicit Lexer(const QString &text) : text_(text) {}

    Token next()
    {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
        if (pos_ >= text_.size())
            return {Token::End, {}};
        const qsizetype start = pos_;
        const QChar c = text_[pos_];
        if (c == QLatin1Char('=')) {
            ++pos_;
            return {Token::Equals, QStringLiteral("=")};
        }
        if (isWordStart(c)) {
            while (pos_ < text_.size() && isWordPart(text_[pos_]))
                ++pos_;
            return {Token::Word, text_.mid(start, pos_ - start)};
        }
        // A sign or a point may start a number, so "-5" is one token.
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) {
            ++pos_;
            // Further signs belong to the number only right after an exponent letter: "1e-5" is
            // one token, while "1-2" splits into "1" and "-2". Malformed runs such as "1.2.3" are
            // still taken whole, and parse() refuses them when the conversion fails.
            while (pos_ < text_.size()
                   && (text_[pos_].isDigit() || text_[pos_] == QLatin1Char('.') || text_[pos_] == QLatin1Char('e')
                       || text_[pos_] == QLatin1Char('E')
                       || ((text_[pos_] == QLatin1Char('-') || text_[pos_] == QLatin1Char('+'))
                           && (text_[pos_ - 1] == QLatin1Char('e') || text_[pos_ - 1] == QLatin1Char('E')))))
                ++pos_;
            return {Token::Number, text_.mid(start, pos_ - start)};
        }
        ++pos_;
        return {Token::Bad, QString(c)};
    }

private:
    static bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // A reference, so the text must outlive the lexer.
    const QString &text_;
    qsizetype pos_ = 0;
};

} // namespace

Filter Filter::parse(const QString &text, const TableDef &table, const QString &owner)
{
    auto invalid = [&](const QString &at) {
        return Error(owner + QStringLiteral(": Invalid filter expression '") + text + QStringLiteral("' at '") + at
                     + QStringLiteral("'"));
    };
    auto field = [&](const QString &name) {
        const int index = table.fieldIndex(name);
        if (index < 0)
            throw Error(owner + QStringLiteral(": Field '") + name + QStringLiteral("' not found"));
        return index;
    };

    Filter filter;
    Lexer lexer(text);
    Token token = lexer.next();
    // An empty or blank text gives a filter without comparisons, for which whereSql() returns an
    // empty string and no row is excluded.
    if (token.kind == Token::End)
        return filter;
    for (;;) {
        if (token.kind != Token::Word)
            throw invalid(token.text);
        Comparison comparison;
        comparison.field = field(token.text);
        token = lexer.next();
        if (token.kind != Token::Equals)
            throw invalid(token.text);
        token = lexer.next();
        if (token.kind == Token::Word) {
            // field() throws for an unknown name, so otherField is 0 or more here; whereSql() and
            // values() use that to tell a column from a number.
            comparison.otherField = field(token.text);
        } else if (token.kind == Token::Number) {
            bool ok = false;
            comparison.number = QLocale::c().toDouble(token.text, &ok);
            if (!ok)
                throw invalid(token.text);
        } else {
            throw invalid(token.text);
        }
        filter.comparisons.push_back(comparison);
        token = lexer.next();
        if (token.kind == Token::End)
            return filter;
        // "and" is not reserved by the lexer; only its place after a comparison makes it the
        // connector, in any letter case. Once it is read another comparison must follow, so a
        // trailing "and" is refused at the top of the loop.
        if (token.kind != Token::Word || token.text.compare(QLatin1String("and"), Qt::CaseInsensitive) != 0)
            throw invalid(token.text);
        token = lexer.next();
    }
}

// `table` must be the definition given to parse(), because the comparisons hold indexes into its
// fields. The example "ChNo = 5 and SatNo = ChNo" becomes WHERE "ChNo" = ? AND "SatNo" = "ChNo",
// with 5 as the single value to bind.
QString Filter::whereSql(const TableDef &table) const
{
    QString sql;
    for (const Comparison &c : comparisons) {
        sql += sql.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        // Column names come from the table's definition, never from the text.
        sql += QLatin1Char('"') + table.fields[std::size_t(c.field)].name + QStringLiteral("\" = ");
        if (c.otherField >= 0)
            sql += QLatin1Char('"') + table.fields[std::size_t(c.otherField)].name + QLatin1Char('"');
        else
            sql += QLatin1Char('?');
    }
    return sql;
}

// Comparisons between two columns are skipped, as they have no placeholder; the test must stay the
// opposite of the one in whereSql(), or numbers would be bound to the wrong places.
std::vector<double> Filter::values() const
{
    std::vector<double> result;
    for (const Comparison &c : comparisons)
        if (c.otherField < 0)
            result.push_back(c.number);
    return result;
}

} // namespace store
