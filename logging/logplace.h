#pragma once

#include <QString>

// Where the programs keep their logs when the command line names none, and a log made where
// there is none yet.
namespace LogPlace {

// Which program's log: the logger's (daq, daq-trend) or the demonstration's own, so that trying
// the demo never writes into the records of the real unit.
enum class Kind { Logger, Demo };

// daq.mdb beside the program when the program's folder holds one (a copy run from its build
// tree or a folder of its own), else the kind's log in userDataFolder(), as for an installed
// program whose folder its user may not write.
QString defaultPath(Kind kind = Kind::Logger);
// $XDG_DATA_HOME/daq (~/.local/share/daq): one folder for every program of the package,
// whatever each one calls itself.
QString userDataFolder();
// The default as --help tells it, the same on every machine: the manual pages are made from it.
QString defaultPathHelp(Kind kind = Kind::Logger);

// Makes an empty log at `path` when no file is there, and the folders it lies in too when
// `withFolders`; a log whose folder is missing is otherwise left for the store to refuse, naming
// it. Returns what the operator is to be told: where the new log is, or why it could not be
// made; empty when there was nothing to do.
QString makeWhenMissing(const QString &path, bool withFolders);

} // namespace LogPlace
