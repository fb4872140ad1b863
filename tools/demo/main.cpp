// daq-demo: the data logger with serial port 1 replaced by a simulated unit.
#include "logging/logplace.h"
#include "session/commandline.h"
#include "session/dashboardsession.h"
#include "session/rememberedbudget.h"
#include "session/rememberedsetup.h"
#include "session/setupfile.h"
#include "session/translation.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QProcess>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/prctl.h>

namespace {
// Starts daq-sim beside this program on a pseudo-terminal of its own and returns the device
// the program is to read, or an empty text with *error set.
QString startSimulatedUnit(QProcess &sim, const QStringList &simArguments, QString *error)
{
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The immediate exit runs no clean-up, so the unit ends with this process, not after it.
    sim.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    sim.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("daq-sim")),
              simArguments);
    if (!sim.waitForStarted(10000)) {
        *error = sim.errorString();
        return {};
    }
    while (!sim.canReadLine()) {
        if (!sim.waitForReadyRead(10000)) {
            *error =
                QCoreApplication::translate("daq-demo", "daq-sim did not name its pseudo-terminal");
            return {};
        }
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed();
}

// What the command line chose; an empty text keeps the default.
struct Choices {
    QString devicePath;
    QString logPath;
    bool reportCount = false;
    int busyTimeoutMs = LogFile::busyTimeoutMs;
    QStringList simArguments;
};

// Empty when the program is not to start; *status is then its exit status.
std::optional<Choices> choicesFrom(const QStringList &arguments, int *status)
{
    CommandLine commandLine(
        "daq-demo",
        QCoreApplication::translate(
            "daq-demo", "The data logger with port 1 on a pseudo-terminal fed by daq-sim."));
    QCommandLineParser &parser = commandLine.parser();
    const QCommandLineOption device(
        QStringLiteral("device"),
        QCoreApplication::translate("daq-demo", "Read this device instead of starting daq-sim."),
        QCoreApplication::translate("daq-demo", "path"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QCoreApplication::translate("daq-demo",
                                    "The log file (default: %1, made empty on the first run).")
            .arg(LogPlace::defaultPathHelp(LogPlace::Kind::Demo)),
        QCoreApplication::translate("daq-demo", "path"));
    const QCommandLineOption reportCount(
        QStringLiteral("report-count"),
        QCoreApplication::translate(
            "daq-demo", "Print the record count label to standard output at each change, and "
                        "\"received N\" at the end: the records made of what was read."));
    const QCommandLineOption busyTimeout(
        QStringLiteral("busy-timeout"),
        QCoreApplication::translate(
            "daq-demo", "For tests: how long another program's lock on the log is waited out "
                        "before a save fails (default: %1).")
            .arg(LogFile::busyTimeoutMs),
        QCoreApplication::translate("daq-demo", "milliseconds"));
    parser.addOptions({device, log, reportCount, busyTimeout});
    parser.addPositionalArgument(
        QStringLiteral("sim-arguments"),
        QCoreApplication::translate("daq-demo", "Passed to daq-sim, after --."),
        QStringLiteral("[-- ...]"));

    const auto refuse = [&commandLine, status](const QString &error) {
        *status = commandLine.refuse(error);
        return std::nullopt;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    for (const QCommandLineOption *option : {&device, &log}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return refuse(QCoreApplication::translate("daq-demo",
                                                      "The value of '--%1' is empty; give a path.")
                              .arg(option->names().constFirst()));
    }
    bool timeoutRead = true;
    const int busyTimeoutMs = parser.isSet(busyTimeout)
                                  ? parser.value(busyTimeout).toInt(&timeoutRead)
                                  : LogFile::busyTimeoutMs;
    if (!timeoutRead || busyTimeoutMs < 0)
        return refuse(QCoreApplication::translate(
                          "daq-demo", "The value of '--busy-timeout' is not a number of "
                                      "milliseconds: '%1'.")
                          .arg(parser.value(busyTimeout)));
    if (commandLine.answeredHelpOrVersion()) {
        *status = 0;
        return std::nullopt;
    }
    return Choices{parser.value(device), parser.value(log), parser.isSet(reportCount),
                   busyTimeoutMs, parser.positionalArguments()};
}
} // namespace

int main(int argc, char *argv[])
{
    int status = 0;
    std::optional<Choices> choices;
    {
        // Read before the application opens a display, so that the help, the version and a
        // wrong word need none.
        const QCoreApplication commandLine(argc, argv);
        Translation::install();
        choices = choicesFrom(commandLine.arguments(), &status);
    }
    if (!choices)
        return status;

    QApplication app(argc, argv);
    Translation::install();
    QProcess sim;
    DashboardOptions options;
    options.busyTimeoutMs = choices->busyTimeoutMs;
    const bool logNamed = !choices->logPath.isEmpty();
    options.logPath = logNamed ? choices->logPath : LogPlace::defaultPath(LogPlace::Kind::Demo);
    if (const QString told = LogPlace::makeWhenMissing(options.logPath, !logNamed); !told.isEmpty())
        std::fprintf(stderr, "daq-demo: %s\n", qUtf8Printable(told));
    if (!choices->devicePath.isEmpty()) {
        options.port1Device = choices->devicePath;
    } else {
        QString error;
        options.port1Device = startSimulatedUnit(sim, choices->simArguments, &error);
        if (options.port1Device.isEmpty()) {
            std::fprintf(stderr, "daq-demo: %s\n", qPrintable(error));
            return 1;
        }
    }

    DashboardSession session(options);
    // The operator's setup, as the program keeps it; port 1 stays the simulated unit's.
    SetupFile setupFile;
    const RememberedSetup remembered(session, setupFile, true);
    const RememberedBudget rememberedBudget(session, setupFile, std::nullopt);
    if (choices->reportCount) {
        // The count label, so that a watching test knows what was counted: the records in the
        // log, from the load on.
        QObject::connect(&session, &DashboardSession::recordCountTextChanged,
                         [](const QString &count) {
                             std::printf("%s\n", qPrintable(count));
                             std::fflush(stdout);
                         });
        // And at the end, how many records it made of what it read, for the test to find
        // them all in the log: from the event loop, or at exit when the display went away.
        QObject::connect(&session.programEnd(), &ProgramEnd::done, [&session] {
            std::printf("received %lld\n",
                        static_cast<long long>(session.recording().receivedCount()));
            std::fflush(stdout);
        });
    }
    status = runMainWindow(session);
    sim.terminate();
    sim.waitForFinished(5000);
    return status;
}
