#pragma once

#include <QString>

// Which other programs hold a lock on a log, as the system tells it (/proc/locks on Linux):
// for the operator, who can close them.
namespace FileHolders {

// The programs other than this one that hold a lock on the file at path or on its -wal and
// -shm beside it, writers first: "daq-trend, process 4711". Empty where the system does not
// tell, or none does.
QString of(const QString &path);

} // namespace FileHolders
