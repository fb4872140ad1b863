#pragma once

#include <QString>

// Creates a new, empty log file with its tables daq and channel_settings. The program never calls
// this: daq-initdb and the tests do. Refuses to touch a file that exists; false with *error set on
// failure.
bool createLogFile(const QString &path, QString *error);
