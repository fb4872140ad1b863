// daq: the data logger.
#include "config.h"
#include "logging/logplace.h"
#include "publish/mqttpublisher.h"
#include "publish/mqttsetupfile.h"
#include "session/alarmtext.h"
#include "session/dashboardsession.h"
#include "session/rememberedsetup.h"
#include "session/setupfile.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>

#include <QDateTime>

#include <cstdio>
#include <optional>
#include <utility>

namespace {
// One line on standard error for each loss and return of the port and each step of an alarm,
// for the operator's record (and the journal).
void tellOnStandardError(const QString &message)
{
    std::fprintf(stderr, "%s daq: %s\n",
                 qUtf8Printable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)),
                 qUtf8Printable(message));
    std::fflush(stderr);
}

// What the command line chose; an empty text keeps the default.
struct Choices {
    QString port1Device;
    QString logPath;
    bool reconnectPort = false;
    QString mqttUrl;
};

// Empty when the program is not to start; *status is then its exit status.
std::optional<Choices> choicesFrom(const QStringList &arguments, int *status)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The PC side of the eight-channel data acquisition unit: shows, logs and "
                       "stores every reading that arrives on serial port 1."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("The serial device that stands for port 1 (default: %1).")
            .arg(QStringLiteral(DAQ_PORT1_DEVICE)),
        QStringLiteral("device"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("The log file (default: daq.mdb beside the program); daq-initdb makes one."),
        QStringLiteral("path"));
    const QCommandLineOption reconnect(
        QStringLiteral("reconnect"),
        QStringLiteral("When port 1 hangs up or cannot be opened, try it again every second and "
                       "receive again as soon as it opens; each loss and return is told here, "
                       "with its time."));
    const QCommandLineOption mqtt(
        QStringLiteral("mqtt"),
        QStringLiteral("Publish every record to the MQTT broker at this URL (mqtt://host:1883, "
                       "mqtts://host:8883) for this run; the other MQTT settings, a password "
                       "file among them, come from the settings."),
        QStringLiteral("url"));
    parser.addOptions({help, version, port, log, reconnect, mqtt});

    const auto refuse = [status](const QString &error) {
        std::fprintf(stderr, "daq: %s\nTry 'daq --help'.\n", qUtf8Printable(error));
        *status = 2;
        return std::nullopt;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("Unexpected argument '%1'.")
                          .arg(parser.positionalArguments().constFirst()));
    // An empty value would silently stand for the default, which the operator did not mean.
    for (const auto &[option, meaning] :
         {std::pair{&port, "the serial device"}, std::pair{&log, "the log file"},
          std::pair{&mqtt, "the broker's URL"}}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return refuse(QStringLiteral("The value of '--%1' is empty; give %2.")
                              .arg(option->names().constFirst(), QLatin1StringView(meaning)));
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        const QString text =
            parser.isSet(help) ? parser.helpText() : QStringLiteral("daq " DAQ_VERSION "\n");
        std::fputs(qUtf8Printable(text), stdout);
        *status = 0;
        return std::nullopt;
    }
    if (BrokerAddress address; parser.isSet(mqtt)) {
        if (QString error; !parseBrokerUrl(parser.value(mqtt), &address, &error))
            return refuse(error);
    }
    return Choices{parser.value(port), parser.value(log), parser.isSet(reconnect),
                   parser.value(mqtt)};
}
} // namespace

int main(int argc, char *argv[])
{
    int status = 0;
    std::optional<Choices> choices;
    {
        // The command line is read before the application opens a display, so that a wrong
        // word is told on the terminal and no window ever opens for it.
        const QCoreApplication commandLine(argc, argv);
        choices = choicesFrom(commandLine.arguments(), &status);
    }
    if (!choices)
        return status;

    QApplication app(argc, argv);
    // The defaults are made only now: the log's place depends on the program's folder, which
    // only the application can tell.
    DashboardOptions options;
    if (!choices->port1Device.isEmpty())
        options.port1Device = choices->port1Device;
    const bool logNamed = !choices->logPath.isEmpty();
    options.logPath = logNamed ? choices->logPath : LogPlace::defaultPath();
    // A first run logs at once: the log it needs is made, and where it is told once.
    if (const QString told = LogPlace::makeWhenMissing(options.logPath, !logNamed); !told.isEmpty())
        std::fprintf(stderr, "daq: %s\n", qUtf8Printable(told));
    options.reconnectPort = choices->reconnectPort;
    DashboardSession session(options);
    SetupFile setupFile;
    const RememberedSetup remembered(session, setupFile, !choices->port1Device.isEmpty());
    QObject::connect(&session, &DashboardSession::portLost, tellOnStandardError);
    QObject::connect(&session, &DashboardSession::portBack, tellOnStandardError);
    QObject::connect(&session.alarms(), &AlarmMonitor::alarmChanged, &session,
                     [&session](const AlarmEvent &event) {
                         tellOnStandardError(AlarmText::sentence(event, session.channelSettings()));
                     });

    MqttSetupFile mqttFile(setupFile.path());
    MqttPublisher publisher(options.logPath);
    session.addLogCompanion(publisher.mark());
    // The log is let go of before the end folds it.
    QObject::connect(&session, &DashboardSession::endBegun, &publisher, &MqttPublisher::stop);
    QObject::connect(&session.alarms(), &AlarmMonitor::alarmChanged, &publisher,
                     [&session, &publisher](const AlarmEvent &event) {
                         publisher.publishAlarm(event, session.channelSettings());
                     });
    QObject::connect(&publisher, &MqttPublisher::stateChanged,
                     [](const MqttPublisher::State &state) {
                         if (state.kind != MqttPublisher::State::Kind::CatchingUp &&
                             state.kind != MqttPublisher::State::Kind::Off)
                             tellOnStandardError(MqttPublisher::stateText(state));
                     });
    MqttSettings mqtt = mqttFile.read();
    if (!choices->mqttUrl.isEmpty()) {
        mqtt.enabled = true;
        mqtt.brokerUrl = choices->mqttUrl;
    }
    if (mqtt.enabled)
        publisher.apply(mqtt);
    // What the operator applies in the settings is kept; the command line's choice is not.
    QObject::connect(&publisher, &MqttPublisher::settingsApplied, &mqttFile, &MqttSetupFile::write);
    return runMainWindow(session, &publisher);
}
