#pragma once

#include "logging/alarmevent.h"
#include "logging/channelsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// The JSON texts that go to the broker, written straight into a buffer: at the line's rate and
// when catching up at tens of thousands of records a second, a document model would cost more
// than reading the records from the log.
//
// A record: {"serial":12,"time":"2027-01-04T07:07:53.125+01:00","raw":[150,...],
// "channels":[{"channel":1,"name":"Sensor 1","value":150,"unit":"°C"},...]}, channels and raw
// readings in the order of their numbers on screen, null for an empty reading.
namespace RecordMessages {

// A stored record: its serial, its time as ISO 8601 (isoTime()), its raw readings by
// channel, none where the log holds none.
struct StoredRecord {
    qint64 serial = 0;
    QByteArray isoTime;
    PerChannel<std::optional<double>> raw;
};

// ISO 8601 with milliseconds and the zone's offset, always as +hh:mm (never "Z").
QString isoTime(const QDateTime &time);
// A reading as the log holds it, a count such as "150", as a number; none for an empty or
// unreadable text.
std::optional<double> rawValue(const char *text, int size);

// The texts that every record under one set of channel settings repeats, made once for all of
// them: each channel's {"channel":n,"name":... before its value and ,"unit":...} after it.
struct ChannelTexts {
    explicit ChannelTexts(const ChannelSettingsSet &settings);
    ChannelSettingsSet settings;
    PerChannel<QByteArray> head;
    PerChannel<QByteArray> tail;
};

// Appends the record's JSON object to `out`.
void appendRecord(QByteArray &out, const StoredRecord &record, const ChannelTexts &texts);
// {"generation":1,"records":[...]} around records already joined by commas.
QByteArray recordsMessage(qint64 generation, const QByteArray &joinedRecords);
// The retained latest value of one channel: {"generation":1,"serial":12,"time":...,"channel":1,
// "name":...,"value":...,"unit":...,"raw":150}.
QByteArray channelMessage(qint64 generation, const StoredRecord &record, Channel channel,
                          const ChannelTexts &texts);

// An alarm's start or end: {"alarm":"high","change":"start","channel":1,"name":"Boiler",
// "unit":"°C","started":...,"at":...,"value":92.5}; channel, name and unit null for the port's
// loss, value null where the alarm has none.
QByteArray alarmMessage(const AlarmEvent &event, const ChannelSettingsSet &settings);

} // namespace RecordMessages
