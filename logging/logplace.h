#pragma once

#include <QString>

// Where the program keeps its log when the command line names none, and a log made where
// there is none yet.
namespace LogPlace {

// daq.mdb beside the program when the program's folder holds one (a copy run from its build
// tree or a folder of its own), else daq.mdb in the user's data folder, as for an installed
// program whose folder its user may not write.
QString defaultPath();

// Makes an empty log at `path` when no file is there, and the folders it lies in too when
// `withFolders`; a log whose folder is missing is otherwise left for the store to refuse, naming
// it. Returns what the operator is to be told: where the new log is, or why it could not be
// made; empty when there was nothing to do.
QString makeWhenMissing(const QString &path, bool withFolders);

} // namespace LogPlace
