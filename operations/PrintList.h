#pragma once
// A channel list as text to read or print: one line per channel, its
// fields separated by tabs.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace ops {

class Session;

// One channel as a line: satellite number, satellite name, channel number
// (empty without one), channel name, 1 when active and 0 when not, the
// record's place in the file (from 1). Tabs and line breaks in a name are
// shown as spaces, so that each channel stays one line of six fields.
QString printLine(std::uint16_t satNo, const QString &satName, std::uint16_t number, const QString &name, bool active,
                  std::int64_t record);

// The channel list `fileName` as read, in the order of its records; only
// the channels of `satellites` (numbers) when it is not empty. Names are
// decoded from `codePage`. Throws store::Failure (an ops::FileError for
// the file) when the file cannot be read.
void printList(const QString &fileName, const std::vector<std::uint16_t> &satellites, const QString &codePage,
               const std::function<void(const QString &line)> &write);

// The same for the channel rows of a session, as they would be saved: every
// row with a channel record, in import order, with the number the session
// gives it and the place its record takes in the saved file (as
// printList() gives the place of a record in the file it reads).
void printSession(Session &session, const std::function<void(const QString &line)> &write);

// Writes printSession's lines to `fileName` in UTF-8, one line each; the
// file is replaced only once the whole text is written. Throws
// ops::FileError naming the file and the reason when it cannot be.
void saveSessionText(Session &session, const QString &fileName);

} // namespace ops
