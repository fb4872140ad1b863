#include "session/setupfile.h"

#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace {
const QString deviceKey = QStringLiteral("port/device");
const QString lineKey = QStringLiteral("port/line");
const QString flowControlKey = QStringLiteral("port/flowControl");
const QString workingKey = QStringLiteral("dashboard/workingChannels");
const QString alarmSoundKey = QStringLiteral("alarms/sound");

// A channel's group carries the number it has on screen: [channel1] to [channel8].
QString groupOf(ChannelIndex channel)
{
    return QStringLiteral("channel%1").arg(screenNumber(channel));
}

std::optional<double> numberAt(const QSettings &file, const QString &key)
{
    bool ok = false;
    const double value = file.value(key).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

void setOrRemove(QSettings &file, const QString &key, std::optional<double> value)
{
    if (value)
        file.setValue(key, *value);
    else
        file.remove(key);
}

ChannelSettings readChannel(QSettings &file, ChannelIndex channel)
{
    ChannelSettings settings = ChannelSettings::defaults(channel);
    file.beginGroup(groupOf(channel));
    // A channel is never left without a name, whatever the file says.
    if (const QString name = file.value(QStringLiteral("name")).toString().trimmed();
        !name.isEmpty())
        settings.name = name;
    settings.unit = file.value(QStringLiteral("unit"), settings.unit).toString();
    const auto raw1 = numberAt(file, QStringLiteral("raw1"));
    const auto value1 = numberAt(file, QStringLiteral("value1"));
    const auto raw2 = numberAt(file, QStringLiteral("raw2"));
    const auto value2 = numberAt(file, QStringLiteral("value2"));
    if (raw1 && value1 && raw2 && value2 && *raw1 != *raw2)
        settings.calibration = Calibration{*raw1, *value1, *raw2, *value2};
    settings.decimals = std::clamp(file.value(QStringLiteral("decimals"), 0).toInt(), 0,
                                   ChannelSettings::maxDecimals);
    settings.lowLimit = numberAt(file, QStringLiteral("lowLimit"));
    settings.highLimit = numberAt(file, QStringLiteral("highLimit"));
    // A deadband or a delay below nothing is none; a stale time must be one.
    settings.deadband = std::max(0.0, numberAt(file, QStringLiteral("deadband")).value_or(0));
    settings.delaySeconds = std::max(0.0, numberAt(file, QStringLiteral("delay")).value_or(0));
    if (const auto stale = numberAt(file, QStringLiteral("stale")); stale && *stale > 0)
        settings.staleSeconds = stale;
    file.endGroup();
    return settings;
}

void writeChannel(QSettings &file, ChannelIndex channel, const ChannelSettings &settings)
{
    file.beginGroup(groupOf(channel));
    file.setValue(QStringLiteral("name"), settings.name);
    file.setValue(QStringLiteral("unit"), settings.unit);
    const std::optional<Calibration> &line = settings.calibration;
    setOrRemove(file, QStringLiteral("raw1"), line ? std::optional(line->raw1) : std::nullopt);
    setOrRemove(file, QStringLiteral("value1"), line ? std::optional(line->value1) : std::nullopt);
    setOrRemove(file, QStringLiteral("raw2"), line ? std::optional(line->raw2) : std::nullopt);
    setOrRemove(file, QStringLiteral("value2"), line ? std::optional(line->value2) : std::nullopt);
    file.setValue(QStringLiteral("decimals"), settings.decimals);
    setOrRemove(file, QStringLiteral("lowLimit"), settings.lowLimit);
    setOrRemove(file, QStringLiteral("highLimit"), settings.highLimit);
    // Left out while none, so that a file without alarms reads as it always has.
    setOrRemove(file, QStringLiteral("deadband"),
                settings.deadband > 0 ? std::optional(settings.deadband) : std::nullopt);
    setOrRemove(file, QStringLiteral("delay"),
                settings.delaySeconds > 0 ? std::optional(settings.delaySeconds) : std::nullopt);
    setOrRemove(file, QStringLiteral("stale"), settings.staleSeconds);
    file.endGroup();
}

void writeSetup(const QString &path, const OperatorSetup &setup)
{
    QSettings file(path, QSettings::IniFormat);
    if (setup.port1Device.isEmpty())
        file.remove(deviceKey);
    else
        file.setValue(deviceKey, setup.port1Device);
    // "9600,N,8,1" reads as one text, not as a list.
    file.setValue(lineKey, QVariant(setup.portSettings.settings));
    file.setValue(flowControlKey, setup.portSettings.handshaking);
    // The ticked channels by the numbers they carry on screen, in their order there.
    QStringList working;
    for (int number = 1; number <= channelCount; ++number) {
        if (setup.working[number % channelCount])
            working << QString::number(number);
    }
    file.setValue(workingKey, working.join(u' '));
    if (setup.alarmSound)
        file.setValue(alarmSoundKey, true);
    else
        file.remove(alarmSoundKey);
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        writeChannel(file, channel, setup.channels[channel]);
}
} // namespace

SetupFile::SetupFile(const QString &path, QObject *parent) : QObject(parent), path_(path)
{
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("SetupFile"));
    thread_.start();
}

SetupFile::~SetupFile()
{
    // An event loop told to quit drops the writes still queued; they are let through first.
    waitForWrites();
    thread_.quit();
    thread_.wait();
}

QString SetupFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/daq/daq.ini");
}

OperatorSetup SetupFile::read() const
{
    QSettings file(path_, QSettings::IniFormat);
    OperatorSetup setup;
    setup.port1Device = file.value(deviceKey).toString();
    setup.portSettings.settings = file.value(lineKey, setup.portSettings.settings).toString();
    setup.portSettings.handshaking =
        file.value(flowControlKey, setup.portSettings.handshaking).toInt();
    const QStringList working = file.value(workingKey).toString().split(u' ', Qt::SkipEmptyParts);
    for (const QString &number : working) {
        bool ok = false;
        const int screen = number.toInt(&ok);
        if (ok && screen >= 1 && screen <= channelCount)
            setup.working[screen % channelCount] = true;
    }
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        setup.channels[channel] = readChannel(file, channel);
    setup.alarmSound = file.value(alarmSoundKey, false).toBool();
    return setup;
}

void SetupFile::waitForWrites()
{
    // Queued behind every write handed over before.
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}

void SetupFile::write(const OperatorSetup &setup)
{
    QMetaObject::invokeMethod(
        worker_, [path = path_, setup] { writeSetup(path, setup); }, Qt::QueuedConnection);
}
