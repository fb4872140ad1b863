#pragma once

#include <QString>

// What the operator is to do about a port that could not be opened, where the system tells
// why: a first start on a machine whose built-in port is not there, or not the user's.
namespace PortAdvice {

// For a device that is not there: choose another in Settings. For one that this user may not
// read: the group that may, with the command that joins it, or the administrator where no
// group may. Empty when neither is the case.
QString forFailedOpen(const QString &device);

} // namespace PortAdvice
