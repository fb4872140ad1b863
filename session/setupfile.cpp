#include "session/setupfile.h"

#include "session/setuprules.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace {
const QString deviceKey = QStringLiteral("port/device");
const QString lineKey = QStringLiteral("port/line");
const QString flowControlKey = QStringLiteral("port/flowControl");
const QString workingKey = QStringLiteral("dashboard/workingChannels");
const QString alarmSoundKey = QStringLiteral("alarms/sound");

// A channel's group carries the number it has on screen: [channel1] to [channel8].
QString groupOf(Channel channel)
{
    return QStringLiteral("channel%1").arg(channel.screenNumber());
}

void setOrRemove(QSettings &file, const QString &key, std::optional<double> value)
{
    if (value)
        file.setValue(key, *value);
    else
        file.remove(key);
}

// A reading of the file that tells each entry it does not use, and why.
class Reading
{
public:
    Reading(const QString &path, QStringList *problems)
        : file_(path, QSettings::IniFormat), path_(path), problems_(problems)
    {
    }

    bool has(const QString &key) const { return file_.contains(key); }
    bool flag(const QString &key) const { return file_.value(key, false).toBool(); }
    // An entry as written: INI splits a text at its commas, which are joined again.
    QString text(const QString &key) const
    {
        const QVariant value = file_.value(key);
        return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                        : value.toString();
    }
    std::optional<double> number(const QString &key)
    {
        QString problem;
        const std::optional<double> value = SetupRules::number(text(key), QLocale::c(), &problem);
        tell({key}, problem);
        return value;
    }
    // Tells the problem of the entries, all in one section, unless there is none; by default
    // the entries are not used.
    void tell(const QStringList &keys, const QString &problem, QString unused = {})
    {
        if (problem.isEmpty() || !problems_)
            return;
        if (unused.isEmpty())
            unused = keys.size() == 1
                         ? QCoreApplication::translate("SetupFile", "The entry is not used.")
                         : QCoreApplication::translate("SetupFile", "The entries are not used.");
        const QString section = keys.first().section(u'/', 0, 0);
        QStringList names;
        for (const QString &key : keys)
            names << key.section(u'/', 1);
        *problems_ << QStringLiteral("%1, [%2] %3: %4 %5")
                          .arg(path_, section, names.join(QStringLiteral(", ")), problem, unused);
    }

private:
    QSettings file_;
    const QString path_;
    QStringList *problems_;
};

ChannelSettings readChannel(Reading &file, Channel channel)
{
    ChannelSettings settings = ChannelSettings::defaults(channel);
    const auto key = [&](const char *name) {
        return groupOf(channel) + u'/' + QLatin1String(name);
    };
    // A channel is never left without a name, whatever the file says.
    if (const QString name = file.text(key("name")).trimmed(); !name.isEmpty())
        settings.name = name;
    else if (file.has(key("name")))
        file.tell({key("name")},
                  QCoreApplication::translate("SetupFile", "a channel needs a name."));
    if (file.has(key("unit")))
        settings.unit = file.text(key("unit"));

    const QStringList points{key("raw1"), key("value1"), key("raw2"), key("value2")};
    std::optional<double> numbers[4];
    int given = 0;
    for (int i = 0; i < 4; ++i)
        given += file.has(points[i]) && !file.text(points[i]).trimmed().isEmpty();
    for (int i = 0; i < 4; ++i)
        numbers[i] = file.number(points[i]);
    if (numbers[0] && numbers[1] && numbers[2] && numbers[3]) {
        const Calibration line{*numbers[0], *numbers[1], *numbers[2], *numbers[3]};
        const QString problem = SetupRules::calibrationProblem(line);
        file.tell(points, problem);
        if (problem.isEmpty())
            settings.calibration = line;
    } else if (given > 0 && given < 4) {
        file.tell(points, QCoreApplication::translate(
                              "SetupFile", "a calibration needs both points, raw and value."));
    }

    if (file.has(key("decimals"))) {
        QString problem;
        settings.decimals = SetupRules::decimals(file.text(key("decimals")), &problem).value_or(0);
        file.tell({key("decimals")}, problem);
    }
    const std::optional<double> low = file.number(key("lowLimit"));
    const std::optional<double> high = file.number(key("highLimit"));
    const QString problem = SetupRules::limitsProblem(low, high);
    file.tell({key("lowLimit"), key("highLimit")}, problem);
    if (problem.isEmpty()) {
        settings.lowLimit = low;
        settings.highLimit = high;
    }

    // A deadband, a delay or a stale time below nothing is none.
    const auto notBelowNothing = [&](const char *name) -> std::optional<double> {
        const std::optional<double> value = file.number(key(name));
        if (value && *value < 0) {
            file.tell({key(name)},
                      QCoreApplication::translate("SetupFile", "it cannot be below 0."));
            return std::nullopt;
        }
        return value;
    };
    settings.deadband = notBelowNothing("deadband").value_or(0);
    settings.delaySeconds = notBelowNothing("delay").value_or(0);
    if (const auto stale = notBelowNothing("stale"); stale && *stale > 0)
        settings.staleSeconds = stale;
    return settings;
}

void writeChannel(QSettings &file, Channel channel, const ChannelSettings &settings)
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
    for (Channel channel : Channel::all()) {
        if (setup.working[channel])
            working << QString::number(channel.screenNumber());
    }
    file.setValue(workingKey, working.join(u' '));
    if (setup.alarmSound)
        file.setValue(alarmSoundKey, true);
    else
        file.remove(alarmSoundKey);
    for (Channel channel : Channel::all())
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

OperatorSetup SetupFile::read(QStringList *problems) const
{
    Reading file(path_, problems);
    OperatorSetup setup;
    setup.port1Device = file.text(deviceKey);
    if (file.has(lineKey)) {
        const QString line = file.text(lineKey);
        const QString problem = SetupRules::lineProblem(line);
        file.tell({lineKey}, problem);
        if (problem.isEmpty())
            setup.portSettings.settings = line;
    }
    if (file.has(flowControlKey)) {
        QString problem;
        setup.portSettings.handshaking =
            SetupRules::flowControl(file.text(flowControlKey), &problem)
                .value_or(setup.portSettings.handshaking);
        file.tell({flowControlKey}, problem);
    }
    QStringList notChannels;
    for (const QString &number : file.text(workingKey).split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int screen = number.toInt(&ok);
        if (ok && screen >= 1 && screen <= Channel::count)
            setup.working[Channel::ofScreenNumber(screen)] = true;
        else
            notChannels << QStringLiteral("\"%1\"").arg(number);
    }
    file.tell({workingKey},
              notChannels.isEmpty()
                  ? QString()
                  : QCoreApplication::translate("SetupFile", "%1: the channels go from 1 to 8.")
                        .arg(notChannels.join(QStringLiteral(", "))),
              QCoreApplication::translate("SetupFile", "The others are used."));
    for (Channel channel : Channel::all())
        setup.channels[channel] = readChannel(file, channel);
    setup.alarmSound = file.flag(alarmSoundKey);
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

void SetupFile::writeWith(std::function<void(QSettings &file)> write)
{
    QMetaObject::invokeMethod(
        worker_,
        [path = path_, write = std::move(write)] {
            QSettings file(path, QSettings::IniFormat);
            write(file);
        },
        Qt::QueuedConnection);
}
