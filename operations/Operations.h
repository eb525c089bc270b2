#pragma once
// The user's four operations over a channel list file and the working
// tables. Each takes file names, changes the session, and throws a
// store::Failure with a message for the user when it cannot complete: a
// store::Error from the tables, an ops::FileError from the files.

#include "operations/Session.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace ops {

// Told how far a long operation has got: `done` of `total` units (bytes of
// the file for Import, channel rows for Export). Called often; a caller
// that shows it decides how often to repaint.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Reads a channel list file into both tables and keeps its header. All or
// nothing: after a failure the tables and the kept header are as before.
void importFile(Session &session, const QString &fileName, const Progress &progress = {});
// The open dialog was cancelled.
void cancelImport(Session &session);

// Shows the active channels of the current satellite row, by name.
void selectSatellite(Session &session);
// Numbers the rows of the channel view start, start + 1, ... (1, 2, 3, ...
// for a click on the button) in their order, in one durable commit.
void numberChannels(Session &session, std::int64_t start = 1);

// Writes the kept header and every channel row in import order with its
// channel number. The target is replaced only once the new file is complete.
void exportFile(Session &session, const QString &fileName, const Progress &progress = {});
// Throws unless there is something to export (an Import has happened).
void checkExportable(const Session &session);

} // namespace ops
