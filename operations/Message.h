#pragma once
// How a failure's message is shown to the user, by the window's message box
// and by the command line alike.

#include <QString>

namespace ops {

// "." appended unless the message is empty or ends in a character that
// sorts at or before ".".
inline QString messageText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

// Which of a Russian noun's three count forms goes with `n`: 0 as in
// "1 канал" and "21 канал", 1 as in "2 канала", 2 as in "5 каналов" and
// "11 каналов".
inline int pluralForm(qint64 n)
{
    const qint64 tens = (n < 0 ? -n : n) % 100, ones = tens % 10;
    if (ones == 1 && tens != 11)
        return 0;
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        return 1;
    return 2;
}

// `n` followed by the form of the noun that goes with it: countText(5,
// u"канал", u"канала", u"каналов") is "5 каналов".
inline QString countText(qint64 n, QStringView one, QStringView few, QStringView many)
{
    const QStringView forms[] = {one, few, many};
    return QString::number(n) + QLatin1Char(' ') + forms[pluralForm(n)].toString();
}

// "N каналов", the count the messages give most.
inline QString channelCount(qint64 n)
{
    return countText(n, u"канал", u"канала", u"каналов");
}

} // namespace ops
