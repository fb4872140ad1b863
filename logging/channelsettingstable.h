#pragma once

#include "logging/channelsettings.h"

#include <QList>
#include <QString>

class QSqlQuery;

// The log's table channel_settings: a row for each channel at each change of the settings,
// with the serial of the first record they hold for. A channel's settings at a record are its
// row with the greatest from_serial up to the record's Serial; a log without the table, or
// with no row for a channel yet, reads as raw. Its column ticked says whether the channel was
// ticked as working: a log from before it was kept lacks it and reads as ticked throughout.
namespace ChannelSettingsTable {

inline const QString name = QStringLiteral("channel_settings");

// One change: the settings of every channel from the record `fromSerial` on.
struct Change {
    qint64 fromSerial = 0;
    ChannelSettingsSet settings;
    bool operator==(const Change &) const = default;
};

QString createStatement();
// Adds the column ticked to a table from before it, every row reading as ticked.
QString addTickedStatement();
// Whether the table has the column ticked; false when that cannot be read.
bool hasTickedColumn(QSqlQuery &query, bool *has);

// Whether the query's database holds the table; false when that cannot be read, with the
// query's lastError() telling why.
bool exists(QSqlQuery &query, bool *exists);

// Stores the eight channels' settings as holding from the record `fromSerial` on; a change at
// a serial that has one already replaces it. False with the query's lastError() on failure.
bool write(QSqlQuery &query, qint64 fromSerial, const ChannelSettingsSet &settings);

// Every change in the order of the serials, each with the settings of all eight channels then
// in force; none for a log without the table. False when the table cannot be read, with the
// query's lastError() telling why.
bool readChanges(QSqlQuery &query, QList<Change> *changes);

// The settings in force at a record, for changes as readChanges() gives them. Whether a
// channel's stored value is a reading: settingsAt(...)[channel].isReading(text).
const ChannelSettingsSet &settingsAt(const QList<Change> &changes, qint64 serial);

} // namespace ChannelSettingsTable
