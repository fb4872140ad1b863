/*
 * Builds the JSON texts for records, latest channel values and alarms by appending to byte arrays.
 * Stored text becomes a number in rawValue(), valueOf() turns that into the value shown, and
 * appendNumber() writes it, with null for a missing one. ChannelTexts prepares the parts around
 * each value once per set of settings; appendRecord() and channelMessage() then only fill in the
 * values. Joining records with commas is left to the caller.
 */
#include "publish/recordmessages.h"

#include <charconv>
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
    // JSON has no form for NaN or infinity, so they become null like a missing value.
    if (!value || !std::isfinite(*value)) {
        out += "null";
        return;
    }
    // Whole numbers, the raw counts among them, the cheap way; others with 15 digits at most.
    if (std::abs(*value) < 1e15 && *value == std::trunc(*value)) {
        // 150.0 is written as 150. The 1e15 limit keeps the conversion to qint64 well within
        // range.
        out += QByteArray::number(qint64(*value));
        return;
    }
    // 15 digits with sign, point and exponent take fewer than 32 characters, so to_chars() cannot
    // run out of room. It also ignores the locale, so the decimal separator is always a point.
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, *value, std::chars_format::general, 15);
    out.append(text, end.ptr - text);
}

// A channel's value as the dashboard shows it: calibrated and rounded to its decimals, or the
// raw count of an uncalibrated channel; none for an unticked channel's 0, which is no reading.
std::optional<double> valueOf(const ChannelSettings &settings, std::optional<double> raw)
{
    if (!raw || !settings.ticked)
        return std::nullopt;
    if (!settings.isCalibrated())
        return raw;
    // Going through the rounded text and back makes the published number the one that text shows.
    // The calibration is dereferenced only after isCalibrated() has been checked.
    return roundedText(settings.calibration->valueOf(*raw), settings.decimals).toDouble();
}

// A raw count has no unit.
void appendUnit(QByteArray &out, const ChannelSettings &settings)
{
    out += ",\"unit\":";
    if (settings.isCalibrated())
        appendString(out, settings.unit);
    else
        out += "null";
}
} // namespace

std::optional<double> rawValue(const char *text, int size)
{
    // A NULL column arrives with size 0, so its null pointer is never read.
    if (size <= 0)
        return std::nullopt;
    // Counts are read without the general conversion, which would cost more than the rest of
    // the record.
    if (size <= 9) {
        // For "150" the count runs 1, 15, 150. Nine characters cannot overflow qint64, so the loop
        // may run on past a non-digit; its result is then discarded and a text such as "-12.5"
        // goes to the general conversion.
        qint64 count = 0;
        bool digits = true;
        for (int i = 0; i < size; ++i) {
            digits = digits && text[i] >= '0' && text[i] <= '9';
            count = count * 10 + (text[i] - '0');
        }
        if (digits)
            return double(count);
    }
    bool ok = false;
    const double value = QByteArray::fromRawData(text, size).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QString isoTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    // The sign is taken off first, so that hours and minutes are both positive: -12600 seconds
    // give 210 minutes and "-03:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

ChannelTexts::ChannelTexts(const ChannelSettingsSet &settings) : settings(settings)
{
    for (Channel channel : Channel::all()) {
        // A head reads "channel":1,"name":"Sensor 1","value": and a tail ,"unit":"°C". Neither has
        // braces, so channelMessage() can place them inside its own object.
        head[channel] = "\"channel\":" + QByteArray::number(channel.screenNumber()) + ",\"name\":";
        appendString(head[channel], settings[channel].name);
        head[channel] += ",\"value\":";
        appendUnit(tail[channel], settings[channel]);
    }
}

void appendRecord(QByteArray &out, const StoredRecord &record, const ChannelTexts &texts)
{
    const auto &raw = record.raw;
    out += "{\"serial\":";
    out += QByteArray::number(record.serial);
    out += ",\"time\":\"";
    out += record.isoTime;
    out += "\",\"raw\":[";
    for (Channel channel : Channel::all()) {
        // The comma is tied to the channel number, so Channel::all() has to begin with channel 1
        // for the array to be valid JSON.
        if (channel.screenNumber() > 1)
            out += ',';
        appendNumber(out, raw[channel]);
    }
    out += "],\"channels\":[";
    for (Channel channel : Channel::all()) {
        out += channel.screenNumber() > 1 ? ",{" : "{";
        out += texts.head[channel];
        appendNumber(out, valueOf(texts.settings[channel], raw[channel]));
        out += texts.tail[channel];
        out += '}';
    }
    out += "]}";
}

QByteArray recordsMessage(qint64 generation, const QByteArray &joinedRecords)
{
    // An empty joinedRecords still gives valid JSON with an empty array.
    return "{\"generation\":" + QByteArray::number(generation) + ",\"records\":[" + joinedRecords +
           "]}";
}

QByteArray channelMessage(qint64 generation, const StoredRecord &record, Channel channel,
                          const ChannelTexts &texts)
{
    const std::optional<double> raw = record.raw[channel];
    QByteArray out = "{\"generation\":" + QByteArray::number(generation) +
                     ",\"serial\":" + QByteArray::number(record.serial) + ",\"time\":\"" +
                     record.isoTime + "\",";
    out += texts.head[channel];
    appendNumber(out, valueOf(texts.settings[channel], raw));
    out += texts.tail[channel];
    // The reading before calibration; it is sent even for an unticked channel, whose value is
    // null.
    out += ",\"raw\":";
    appendNumber(out, raw);
    out += '}';
    return out;
}

QByteArray alarmMessage(const AlarmEvent &event, const ChannelSettingsSet &settings)
{
    QByteArray out = "{\"alarm\":";
    appendString(out, AlarmEvent::kindName(event.kind));
    out += ",\"change\":";
    out += event.change == AlarmEvent::Change::Start ? "\"start\"" : "\"end\"";
    // An alarm without a channel still gets all three keys, so consumers find the same fields in
    // every alarm message.
    if (event.channel) {
        const ChannelSettings &channel = settings[*event.channel];
        out += ",\"channel\":" + QByteArray::number(event.channel->screenNumber()) + ",\"name\":";
        appendString(out, channel.name);
        appendUnit(out, channel);
    } else {
        out += ",\"channel\":null,\"name\":null,\"unit\":null";
    }
    out += ",\"started\":";
    appendString(out, isoTime(event.startedAt));
    out += ",\"at\":";
    appendString(out, isoTime(event.at));
    out += ",\"value\":";
    // Written as the event holds it; valueOf() is not applied here.
    appendNumber(out, event.value);
    out += '}';
    return out;
}

} // namespace RecordMessages
