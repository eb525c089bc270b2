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

} // namespace ops
