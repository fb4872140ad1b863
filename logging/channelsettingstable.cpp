#include "logging/channelsettingstable.h"

#include "logging/logfile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {
// A limit or calibration point that is not set is NULL.
QVariant nullable(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> optionalOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}
} // namespace

namespace ChannelSettingsTable {

namespace {
// Logs from before the ticks were kept have no such column: every channel of theirs reads as
// ticked, as the program read them then.
const QString tickedColumn =
    QStringLiteral("    ticked INTEGER NOT NULL DEFAULT 1 CHECK (ticked IN (0, 1))");
} // namespace

QString createStatement()
{
    // The channel is the number of its field in daq ("Sensor 1" is 1, "Sensor8" is 8). A line
    // with its four values NULL is no calibration: the raw count is the value. A channel that
    // is not ticked (0) holds no readings, its 0s in daq are none.
    return QStringLiteral("CREATE TABLE %1 (\n"
                          "    from_serial INTEGER NOT NULL,\n"
                          "    channel INTEGER NOT NULL CHECK (channel BETWEEN 1 AND 8),\n"
                          "    name TEXT NOT NULL,\n"
                          "    unit TEXT NOT NULL,\n"
                          "    raw1 REAL,\n"
                          "    value1 REAL,\n"
                          "    raw2 REAL,\n"
                          "    value2 REAL,\n"
                          "    decimals INTEGER NOT NULL,\n"
                          "    low_limit REAL,\n"
                          "    high_limit REAL,\n"
                          "%2"
                          "    PRIMARY KEY (from_serial, channel)\n"
                          ")")
        .arg(name, tickedColumn + QStringLiteral(",\n"));
}

QString addTickedStatement()
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(name, tickedColumn);
}

bool hasTickedColumn(QSqlQuery &query, bool *has)
{
    QStringList fields;
    if (!LogFile::readTableFields(query, &fields, name))
        return false;
    *has = fields.contains(QStringLiteral("ticked"));
    return true;
}

bool exists(QSqlQuery &query, bool *exists)
{
    QStringList fields;
    if (!LogFile::readTableFields(query, &fields, name))
        return false;
    *exists = !fields.isEmpty();
    return true;
}

bool write(QSqlQuery &query, qint64 fromSerial, const ChannelSettingsSet &settings)
{
    if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (from_serial, channel, name, "
                                      "unit, raw1, value1, raw2, value2, decimals, low_limit, "
                                      "high_limit, ticked) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .arg(name)))
        return false;
    for (Channel channel : Channel::all()) {
        const ChannelSettings &one = settings[channel];
        const std::optional<Calibration> &line = one.calibration;
        query.addBindValue(fromSerial);
        query.addBindValue(channel.screenNumber());
        query.addBindValue(one.name);
        query.addBindValue(one.unit);
        query.addBindValue(nullable(line ? std::optional(line->raw1) : std::nullopt));
        query.addBindValue(nullable(line ? std::optional(line->value1) : std::nullopt));
        query.addBindValue(nullable(line ? std::optional(line->raw2) : std::nullopt));
        query.addBindValue(nullable(line ? std::optional(line->value2) : std::nullopt));
        query.addBindValue(one.decimals);
        query.addBindValue(nullable(one.lowLimit));
        query.addBindValue(nullable(one.highLimit));
        query.addBindValue(one.ticked ? 1 : 0);
        if (!query.exec())
            return false;
    }
    return true;
}

bool readChanges(QSqlQuery &query, QList<Change> *changes)
{
    changes->clear();
    bool present = false;
    if (!exists(query, &present))
        return false;
    if (!present)
        return true;
    bool hasTicked = false;
    if (!hasTickedColumn(query, &hasTicked))
        return false;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT from_serial, channel, name, unit, raw1, value1, raw2, "
                                   "value2, decimals, low_limit, high_limit, %2 FROM %1 "
                                   "WHERE channel BETWEEN 1 AND 8 ORDER BY from_serial, channel")
                        .arg(name, hasTicked ? QStringLiteral("ticked") : QStringLiteral("1"))))
        return false;
    // A channel that a change leaves out keeps what held for it before.
    ChannelSettingsSet inForce = defaultChannelSettings();
    while (query.next()) {
        const qint64 fromSerial = query.value(0).toLongLong();
        ChannelSettings &one = inForce[Channel::ofScreenNumber(query.value(1).toInt())];
        one.name = query.value(2).toString();
        one.unit = query.value(3).toString();
        const std::optional<double> raw1 = optionalOf(query.value(4));
        const std::optional<double> value1 = optionalOf(query.value(5));
        const std::optional<double> raw2 = optionalOf(query.value(6));
        const std::optional<double> value2 = optionalOf(query.value(7));
        one.calibration.reset();
        if (raw1 && value1 && raw2 && value2)
            one.calibration = Calibration{*raw1, *value1, *raw2, *value2};
        one.decimals = std::clamp(query.value(8).toInt(), 0, ChannelSettings::maxDecimals);
        one.lowLimit = optionalOf(query.value(9));
        one.highLimit = optionalOf(query.value(10));
        one.ticked = query.value(11).toInt() != 0;
        if (changes->isEmpty() || changes->last().fromSerial != fromSerial)
            changes->append({fromSerial, inForce});
        else
            changes->last().settings = inForce;
    }
    return query.lastError().type() == QSqlError::NoError;
}

ChannelSettingsSet storedPart(ChannelSettingsSet settings)
{
    const ChannelSettings defaults;
    for (ChannelSettings &one : settings) {
        one.deadband = defaults.deadband;
        one.delaySeconds = defaults.delaySeconds;
        one.staleSeconds = defaults.staleSeconds;
    }
    return settings;
}

const ChannelSettingsSet &settingsAt(const QList<Change> &changes, qint64 serial)
{
    static const ChannelSettingsSet raw = defaultChannelSettings();
    // The last change at or before the serial.
    const auto after = std::upper_bound(
        changes.cbegin(), changes.cend(), serial,
        [](qint64 wanted, const Change &change) { return wanted < change.fromSerial; });
    return after == changes.cbegin() ? raw : std::prev(after)->settings;
}

} // namespace ChannelSettingsTable
