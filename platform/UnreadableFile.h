#pragma once
// A file of the user's that the program cannot read (damaged by a crash, a disk fault or another
// program) is kept beside the real one before anything can write over it, so that what it still
// holds can be recovered by hand: as "<file>.unreadable", or "<file>.unreadable.N" when an
// earlier copy that differs is there already. An earlier copy is never replaced.

#include <QString>

#include <optional>

namespace marlix::UnreadableFile {

enum class Keep {
    copy,  // the file stays where it is (it is written over later)
    move,  // the file goes (something new is made in its place)
};

// Keeps `file` aside; answers the name it is kept under (an earlier copy with the same bytes
// counts, and a moved file is then simply removed), or none when it could not be kept. Says
// what it kept on the log.
std::optional<QString> keep(const QString& file, Keep how);

} // namespace marlix::UnreadableFile
