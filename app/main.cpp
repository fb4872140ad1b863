// daq: the data logger.
#include "config.h"
#include "logging/logplace.h"
#include "publish/mqttpublisher.h"
#include "publish/mqttsetupfile.h"
#include "session/alarmtext.h"
#include "session/commandline.h"
#include "session/dashboardsession.h"
#include "session/journalline.h"
#include "session/loggerlock.h"
#include "session/rememberedbudget.h"
#include "session/rememberedsetup.h"
#include "session/setupfile.h"
#include "session/translation.h"
#include "session/windowlessrun.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace {
// What the command line chose; an empty text keeps the default.
struct Choices {
    QString port1Device;
    QString logPath;
    bool reconnectPort = false;
    bool noWindow = false;
    // Set when the command line chose either bound: it wins over the remembered budget.
    std::optional<DiskBudget> budget;
    QString mqttUrl;
};

// Empty when the program is not to start; *status is then its exit status.
std::optional<Choices> choicesFrom(const QStringList &arguments, int *status)
{
    CommandLine commandLine(
        "daq", QCoreApplication::translate(
                   "daq", "The PC side of the eight-channel data acquisition unit: shows, "
                          "logs and stores every reading that arrives on serial port 1."));
    QCommandLineParser &parser = commandLine.parser();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QCoreApplication::translate("daq",
                                    "The serial device that stands for port 1 (default: %1).")
            .arg(QStringLiteral(DAQ_PORT1_DEVICE)),
        QCoreApplication::translate("daq", "device"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QCoreApplication::translate(
            "daq", "The log file (default: %1, made empty on the first run); daq-initdb "
                   "makes one.")
            .arg(LogPlace::defaultPathHelp()),
        QCoreApplication::translate("daq", "path"));
    const QCommandLineOption reconnect(
        QStringLiteral("reconnect"),
        QCoreApplication::translate(
            "daq", "When port 1 hangs up or cannot be opened, try it again every second and "
                   "receive again as soon as it opens; each loss and return is told here, "
                   "with its time."));
    const QCommandLineOption noWindow(
        QStringLiteral("no-window"),
        QCoreApplication::translate(
            "daq", "Log with no window and no display, until SIGTERM or SIGINT; every "
                   "message goes here, with its time. Implies --reconnect."));
    const QCommandLineOption keepDays(
        QStringLiteral("keep-days"),
        QCoreApplication::translate(
            "daq", "Keep the records of the last <days> days only; the oldest go as new ones "
                   "come (default: as in the Settings, else every record)."),
        QCoreApplication::translate("daq", "days"));
    const QCommandLineOption keepGigabytes(
        QStringLiteral("keep-gb"),
        QCoreApplication::translate(
            "daq", "Keep the log within <gigabytes> GB; the oldest records go as new ones "
                   "come, and the file grows no further (default: as in the Settings, else "
                   "no bound)."),
        QCoreApplication::translate("daq", "gigabytes"));
    const QCommandLineOption mqtt(
        QStringLiteral("mqtt"),
        QCoreApplication::translate(
            "daq", "Publish every record to the MQTT broker at this URL (mqtt://host:1883, "
                   "mqtts://host:8883) for this run; the other MQTT settings, a password "
                   "file among them, come from the settings."),
        QCoreApplication::translate("daq", "url"));
    parser.addOptions({port, log, reconnect, noWindow, keepDays, keepGigabytes, mqtt});

    const auto refuse = [&commandLine, status](const QString &error) {
        *status = commandLine.refuse(error);
        return std::nullopt;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QCoreApplication::translate("daq", "Unexpected argument '%1'.")
                          .arg(parser.positionalArguments().constFirst()));
    // An empty value would silently stand for the default, which the operator did not mean.
    for (const auto &[option, meaning] :
         {std::pair{&port, QT_TRANSLATE_NOOP("daq", "the serial device")},
          std::pair{&log, QT_TRANSLATE_NOOP("daq", "the log file")},
          std::pair{&mqtt, QT_TRANSLATE_NOOP("daq", "the broker's URL")}}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return refuse(
                QCoreApplication::translate("daq", "The value of '--%1' is empty; give %2.")
                    .arg(option->names().constFirst(),
                         QCoreApplication::translate("daq", meaning)));
    }
    std::optional<DiskBudget> budget;
    if (parser.isSet(keepDays) || parser.isSet(keepGigabytes)) {
        budget = DiskBudget{};
        bool ok = true;
        if (parser.isSet(keepDays)) {
            budget->keepDays = parser.value(keepDays).toInt(&ok);
            if (!ok || budget->keepDays < 0)
                return refuse(QCoreApplication::translate(
                                  "daq", "The value of '--keep-days' is not a number of days: "
                                         "'%1'.")
                                  .arg(parser.value(keepDays)));
        }
        if (parser.isSet(keepGigabytes)) {
            const double gigabytes = parser.value(keepGigabytes).toDouble(&ok);
            if (!ok || !std::isfinite(gigabytes) || gigabytes < 0)
                return refuse(QCoreApplication::translate(
                                  "daq", "The value of '--keep-gb' is not a size in GB: '%1'.")
                                  .arg(parser.value(keepGigabytes)));
            budget->keepBytes = std::llround(gigabytes * 1e9);
        }
    }
    if (commandLine.answeredHelpOrVersion()) {
        *status = 0;
        return std::nullopt;
    }
    if (BrokerAddress address; parser.isSet(mqtt)) {
        if (QString error; !parseBrokerUrl(parser.value(mqtt), &address, &error))
            return refuse(error);
    }
    return Choices{parser.value(port),
                   parser.value(log),
                   parser.isSet(reconnect) || parser.isSet(noWindow),
                   parser.isSet(noWindow),
                   budget,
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
        Translation::install();
        choices = choicesFrom(commandLine.arguments(), &status);
    }
    if (!choices)
        return status;

    // Without a window the program needs no display, and opens none.
    const std::unique_ptr<QCoreApplication> app =
        choices->noWindow ? std::make_unique<QCoreApplication>(argc, argv)
                          : std::make_unique<QApplication>(argc, argv);
    Translation::install();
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
    // One process logs into a log; a daq with a window started beside it views the log.
    LoggerLock lock(options.logPath);
    if (!lock.tryLock()) {
        options.loggedBy = lock.holder();
        if (options.loggedBy.isEmpty())
            options.loggedBy = QCoreApplication::translate("daq", "another process");
        if (choices->noWindow) {
            std::fprintf(
                stderr, "daq: %s\n",
                qUtf8Printable(QCoreApplication::translate("daq", "%1 logs into \"%2\" already.")
                                   .arg(options.loggedBy, options.logPath)));
            return 1;
        }
    }
    DashboardSession session(options);
    SetupFile setupFile;
    const RememberedSetup remembered(session, setupFile, !choices->port1Device.isEmpty());
    const RememberedBudget rememberedBudget(session, setupFile, choices->budget);
    QObject::connect(&session.reception(), &Reception::portLost, tellJournal);
    QObject::connect(&session.reception(), &Reception::portBack, tellJournal);
    QObject::connect(&session.alarms(), &AlarmMonitor::alarmChanged, &session,
                     [&session](const AlarmEvent &event) {
                         tellJournal(
                             AlarmText::sentence(event, session.settings().channelSettings()));
                     });

    MqttSetupFile mqttFile(setupFile.path());
    MqttPublisher publisher(options.logPath);
    session.recording().writer().addCompanion(publisher.mark());
    // The log is let go of before the end folds it.
    QObject::connect(&session, &DashboardSession::endBegun, &publisher, &MqttPublisher::stop);
    QObject::connect(&session.alarms(), &AlarmMonitor::alarmChanged, &publisher,
                     [&session, &publisher](const AlarmEvent &event) {
                         publisher.publishAlarm(event, session.settings().channelSettings());
                     });
    QObject::connect(&publisher, &MqttPublisher::stateChanged,
                     [](const MqttPublisher::State &state) {
                         if (state.kind != MqttPublisher::State::Kind::CatchingUp &&
                             state.kind != MqttPublisher::State::Kind::Off)
                             tellJournal(MqttPublisher::stateText(state));
                     });
    MqttSettings mqtt = mqttFile.read();
    if (!choices->mqttUrl.isEmpty()) {
        mqtt.enabled = true;
        mqtt.brokerUrl = choices->mqttUrl;
    }
    // A viewer leaves publishing, and its settings, to the logger.
    if (mqtt.enabled && !session.isViewer())
        publisher.apply(mqtt);
    // What the operator applies in the settings is kept; the command line's choice is not.
    QObject::connect(&publisher, &MqttPublisher::settingsApplied, &mqttFile, &MqttSetupFile::write);
    if (choices->noWindow)
        return runWithoutWindow(session);
    QObject::connect(&session, &DashboardSession::diskSpaceLow, tellJournal);
    return runMainWindow(session, session.isViewer() ? nullptr : &publisher);
}
