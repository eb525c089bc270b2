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
// What makes `fileName` look like no channel list at all (no satellite
// in use, shorter than the header), for asking before it replaces the
// tables. Empty when nothing is, or when the file cannot be read (Import
// then says why).
QString notAChannelList(Session &session, const QString &fileName);
// The open dialog was cancelled.
void cancelImport(Session &session);

// Shows the active channels of the current satellite row, by name.
void selectSatellite(Session &session);
// Numbers the rows of the channel view start, start + 1, ... (1, 2, 3, ...
// for a click on the button) in their order, in one durable commit. A view
// whose last number would pass 65534 is refused before anything changes.
void numberChannels(Session &session, std::int64_t start = 1);
// A channel number was typed into (or cleared from) the channel table's
// current row through a grid.
void numberTyped(Session &session);

// What a save writes for a record this session gave no number whose
// number bytes (123-124 as Import read them, kept in its Data) hold a
// number: "no number" (FF FF), or the bytes as read, so that the record is
// saved exactly as it was imported.
enum class FileNumbers { Drop, Keep };

// Writes the kept header and every channel row in import order with its
// channel number. The target is replaced only once the new file is complete.
// `fileNumbers` says what becomes of the numbers the file had in the
// records this session gave no number.
void exportFile(Session &session, const QString &fileName, const Progress &progress = {},
                FileNumbers fileNumbers = FileNumbers::Drop);
// Throws unless there is something to export (an Import has happened).
void checkExportable(const Session &session);

} // namespace ops
