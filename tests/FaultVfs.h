#pragma once
// A sqlite3_vfs shim for fault tests, over the system's own ("unix").
// Registered as the default VFS of the test process while installed, so the
// working tables go through it without the code under test knowing.
//
// - Faults: the Nth I/O call (open, write, sync, truncate, delete, lock)
//   fails, once or from then on, and the test checks what became of the
//   tables; N runs over every call an operation makes.
// - Power cuts: files are kept in memory, with what was last synced beside
//   what was written since. At the chosen sync point (or once the operation
//   has returned) the power goes: everything not synced is dropped, files
//   created or deleted since the folder was last synced come back or go,
//   and the synced state is written to the real files, to be opened again.

namespace faultvfs {

void install();
void uninstall();

// Counting and failing I/O calls on the real files.
void failAt(long n, bool persistent); // 0: never
// The errno a failed call leaves, as the system's would; EIO unless set.
void failWith(int code);
long callsSoFar();
bool faultHit();

// Power-cut mode: from now on files opened are kept in memory; the power
// goes at the `syncPoint`th sync (0: only when cutNow() is called). With
// `writesReachedDisk`, the cut keeps every write made so far (the system
// had flushed them on its own) and drops only what the folder had not
// recorded: files created or deleted since its last sync.
void startPowerCutMode(long syncPoint, bool writesReachedDisk = false);
long syncsSoFar();
bool cutHappened();
void cutNow();
// Writes what survives to the real files and leaves power-cut mode. Every
// connection must be closed first.
void restoreAfterCut();

} // namespace faultvfs
