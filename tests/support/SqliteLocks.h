#pragma once
#include <QString>

class TQData;

// Whether this process still holds SQLite's locks on a database it has open.
//
// A process that lost them (another descriptor of the file was closed) does not notice:
// the next program that opens the file, writes and closes finds itself the last user,
// checkpoints the journal into the file and deletes "-wal" and "-shm"; the writes the
// first process makes afterwards go to a journal nobody else sees.
namespace SqliteLocks {

// `data` connected to a new SQLite database in WAL mode with the table lockprobe(v),
// in a folder of its own (so a dialog on that folder sees only this database's files).
// Empty, or what went wrong.
QString Open(TQData& data);

// With `data` still connected: another process (the sqlite3 program) writes a row and
// reads, then `data` reads that row and writes one, and the other process reads that.
// Also: "-wal" and "-shm" are still there and no descriptor of this process points to
// a deleted file of the database. Empty, or what went wrong. `tag` tells the rounds of
// one test apart.
QString Check(TQData& data, const QString& tag);

}  // namespace SqliteLocks
