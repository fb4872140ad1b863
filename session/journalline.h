#pragma once

#include <QString>

// One line on standard error with the local time in front, for the operator's record and the
// system's journal: "2027-01-04T07:30:00.123 daq: <message>".
void tellJournal(const QString &message);
