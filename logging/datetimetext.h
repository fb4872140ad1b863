#pragma once

#include <QDateTime>
#include <QString>

// The text of a record's date and time on screen: the locale's short date, one blank and its
// long time; at exactly midnight the date alone. Loaded and logged rows use it alike.
QString dateTimeText(const QDateTime &dateTime);

// The form in which Date/Time is stored: local time with milliseconds, which SQLite's date
// and time functions read ("2026-12-21 23:59:59.123").
QString storedDateTime(const QDateTime &dateTime);
QDateTime fromStoredDateTime(const QString &text);
// The screen's text of a stored Date/Time: dateTimeText() of the wall clock it holds, read
// without a time zone (a local time read as one looks the zone up on the disk, each time); a
// text in another form as it is.
QString dateTimeTextOfStored(const QString &stored);
