#include "publish/recordmessages.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace RecordMessages {
namespace {
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[(c >> 4) & 0xf];
                out += "0123456789abcdef"[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendNumber(QByteArray &out, std::optional<double> value)
{
    if (value && std::isfinite(*value))
        out += QByteArray::number(*value, 'g', 15);
    else
        out += "null";
}

std::optional<double> rawValue(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

void appendChannelFields(QByteArray &out, const QString &raw, ChannelIndex channel,
                         const ChannelSettings &settings)
{
    out += "\"channel\":";
    out += QByteArray::number(screenNumber(channel));
    out += ",\"name\":";
    appendString(out, settings.name);
    out += ",\"value\":";
    appendNumber(out, settings.valueOf(raw));
    out += ",\"unit\":";
    appendString(out, settings.unit);
}
} // namespace

QString isoTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void appendRecord(QByteArray &out, const StoredRecord &record, const ChannelSettingsSet &settings)
{
    out += "{\"serial\":";
    out += QByteArray::number(record.serial);
    out += ",\"time\":";
    appendString(out, record.isoTime);
    out += ",\"raw\":[";
    for (int number = 1; number <= channelCount; ++number) {
        if (number > 1)
            out += ',';
        appendNumber(out, rawValue(record.raw[channelOfScreenNumber(number)]));
    }
    out += "],\"channels\":[";
    for (int number = 1; number <= channelCount; ++number) {
        const ChannelIndex channel = channelOfScreenNumber(number);
        out += number > 1 ? ",{" : "{";
        appendChannelFields(out, record.raw[channel], channel, settings[channel]);
        out += '}';
    }
    out += "]}";
}

QByteArray recordsMessage(qint64 generation, const QByteArray &joinedRecords)
{
    return "{\"generation\":" + QByteArray::number(generation) + ",\"records\":[" + joinedRecords +
           "]}";
}

QByteArray channelMessage(qint64 generation, const StoredRecord &record, ChannelIndex channel,
                          const ChannelSettings &settings)
{
    QByteArray out = "{\"generation\":" + QByteArray::number(generation) +
                     ",\"serial\":" + QByteArray::number(record.serial) + ",\"time\":";
    appendString(out, record.isoTime);
    out += ',';
    appendChannelFields(out, record.raw[channel], channel, settings);
    out += ",\"raw\":";
    appendNumber(out, rawValue(record.raw[channel]));
    out += '}';
    return out;
}

QByteArray alarmMessage(const AlarmEvent &event, const ChannelSettingsSet &settings)
{
    QByteArray out = "{\"alarm\":";
    appendString(out, AlarmEvent::kindName(event.kind));
    out += ",\"change\":";
    out += event.change == AlarmEvent::Change::Start ? "\"start\"" : "\"end\"";
    if (event.channel) {
        const ChannelSettings &channel = settings[*event.channel];
        out += ",\"channel\":" + QByteArray::number(screenNumber(*event.channel)) + ",\"name\":";
        appendString(out, channel.name);
        out += ",\"unit\":";
        appendString(out, channel.unit);
    } else {
        out += ",\"channel\":null,\"name\":null,\"unit\":null";
    }
    out += ",\"started\":";
    appendString(out, isoTime(event.startedAt));
    out += ",\"at\":";
    appendString(out, isoTime(event.at));
    out += ",\"value\":";
    appendNumber(out, event.value);
    out += '}';
    return out;
}

} // namespace RecordMessages
