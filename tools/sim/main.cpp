// daq-sim: the acquisition unit's side of the serial line, simulated.
#include "config.h"
#include "session/commandline.h"
#include "session/translation.h"
#include "tools/sim/pairpattern.h"
#include "tools/sim/pairsender.h"
#include "tools/sim/unitline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void requestStop(int)
{
    stopSignalled = 1;
}

void stopOnSignals()
{
    // No SA_RESTART: a signal ends the wait in progress, so the stop is noticed at once.
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const char *const description =
    QT_TRANSLATE_NOOP("daq-sim", R"(The acquisition unit's side of the serial line, simulated.

Sends selector and value pairs to a pseudo-terminal of its own, or to --device, until --count
pairs are sent or SIGINT or SIGTERM arrives; then prints "sent B bytes, P pairs" (P = B / 2).

Patterns:
  cycle   pair k (from 0) is the selector '0' + k mod 8, then the value byte
          (k + k div 256) mod 256: every channel meets every value 0 to 255, 0 and 48 to 55
          included, within 2048 pairs.
  random  bytes 0 to 255, each the top 8 bits of the next output of std::mt19937 seeded with
          --seed, taken two at a time as pairs: selectors and values alike are arbitrary. The
          same seed always gives the same bytes.

On a pseudo-terminal the first line of output is the slave's path. Sending starts --settle ms
after a reader opens the slave (the reader empties its receive buffer on opening), pauses while
no one holds the slave open and goes on, where it left off, when a reader opens it again. Once
the count is sent, the pseudo-terminal stays until the reader closes it, so that the reader gets
every byte. A --device is set raw at 9600,N,8,1 and written at once, without waiting.)");

struct Settings {
    QString linkPath;
    QString devicePath;
    Pace pace;
    PairPattern::Kind kind = PairPattern::Kind::Cycle;
    quint32 seed = 1;
};

// Empty when the program is not to start; *status is then its exit status.
std::optional<Settings> parseSettings(const QCoreApplication &app, int *status)
{
    CommandLine commandLine("daq-sim", QCoreApplication::translate("daq-sim", description));
    QCommandLineParser &parser = commandLine.parser();
    const QCommandLineOption link(
        QStringLiteral("link"),
        QCoreApplication::translate("daq-sim", "Make PATH a symbolic link to the slave; an "
                                               "existing link is replaced, any other file kept."),
        QCoreApplication::translate("daq-sim", "PATH"));
    const QCommandLineOption device(
        QStringLiteral("device"),
        QCoreApplication::translate("daq-sim", "Write to this terminal device instead of a "
                                               "pseudo-terminal of its own."),
        QCoreApplication::translate("daq-sim", "PATH"));
    const QCommandLineOption rate(
        QStringLiteral("rate"),
        QCoreApplication::translate("daq-sim", "Pairs a second (default 480, the 9600-baud "
                                               "line full)."),
        QCoreApplication::translate("daq-sim", "PAIRS_PER_SECOND"), QStringLiteral("480"));
    const QCommandLineOption fast(
        QStringLiteral("fast"),
        QCoreApplication::translate("daq-sim", "As fast as the reader takes them."));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QCoreApplication::translate("daq-sim", "Pairs to send (default: until stopped)."),
        QCoreApplication::translate("daq-sim", "PAIRS"));
    const QCommandLineOption pattern(
        QStringLiteral("pattern"),
        QCoreApplication::translate("daq-sim", "cycle (default) or random."),
        QCoreApplication::translate("daq-sim", "NAME"), QStringLiteral("cycle"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QCoreApplication::translate("daq-sim", "Seed of the random pattern (default 1)."),
        QCoreApplication::translate("daq-sim", "N"), QStringLiteral("1"));
    const QCommandLineOption settle(
        QStringLiteral("settle"),
        QCoreApplication::translate("daq-sim", "Milliseconds from a reader's open to the "
                                               "first byte (default 200)."),
        QCoreApplication::translate("daq-sim", "MS"), QStringLiteral("200"));
    parser.addOptions({link, device, rate, fast, count, pattern, seed, settle});

    const auto refuse = [&commandLine, status](const QString &why) {
        *status = commandLine.refuse(why);
        return std::nullopt;
    };
    if (!parser.parse(app.arguments()))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QCoreApplication::translate("daq-sim", "Unexpected argument '%1'; no "
                                                             "arguments are taken besides the "
                                                             "options.")
                          .arg(parser.positionalArguments().constFirst()));
    // An empty value never stands for the default, nor for a file.
    for (const QCommandLineOption *option : {&link, &device, &rate, &count, &pattern, &seed,
                                             &settle}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return refuse(QCoreApplication::translate("daq-sim", "The value of '--%1' is empty.")
                              .arg(option->names().constFirst()));
    }
    if (commandLine.answeredHelpOrVersion()) {
        *status = 0;
        return std::nullopt;
    }
    if (parser.isSet(link) && parser.isSet(device))
        return refuse(QCoreApplication::translate(
            "daq-sim", "--link names the slave of a pseudo-terminal, so not with --device."));
    if (parser.isSet(rate) && parser.isSet(fast))
        return refuse(QCoreApplication::translate("daq-sim", "Either --rate or --fast."));

    const auto wrongValue = [&parser](const QCommandLineOption &option, const char *wanted) {
        return QCoreApplication::translate("daq-sim", "'%1' is no value of '--%2': give %3.")
            .arg(parser.value(option), option.names().constFirst(),
                 QCoreApplication::translate("daq-sim", wanted));
    };
    Settings settings;
    settings.linkPath = parser.value(link);
    settings.devicePath = parser.value(device);
    bool ok = false;
    settings.pace.pairsPerSecond = parser.value(rate).toDouble(&ok);
    // Far above any serial line; --fast is for more.
    if (!ok || !(settings.pace.pairsPerSecond > 0 && settings.pace.pairsPerSecond <= 1e6))
        return refuse(
            wrongValue(rate, QT_TRANSLATE_NOOP("daq-sim", "a number above 0 and up to 1000000")));
    settings.pace.fast = parser.isSet(fast);
    if (parser.isSet(count)) {
        settings.pace.count = parser.value(count).toLongLong(&ok);
        if (!ok || settings.pace.count < 0)
            return refuse(
                wrongValue(count, QT_TRANSLATE_NOOP("daq-sim", "a whole number, 0 or more")));
    }
    settings.pace.settleMs = parser.value(settle).toInt(&ok);
    if (!ok || settings.pace.settleMs < 0)
        return refuse(wrongValue(
            settle, QT_TRANSLATE_NOOP("daq-sim", "a whole number of milliseconds, 0 or more")));
    settings.seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return refuse(
            wrongValue(seed, QT_TRANSLATE_NOOP("daq-sim", "a whole number from 0 to 4294967295")));
    if (parser.value(pattern) == u"random")
        settings.kind = PairPattern::Kind::Random;
    else if (parser.value(pattern) != u"cycle")
        return refuse(wrongValue(pattern, QT_TRANSLATE_NOOP("daq-sim", "cycle or random")));
    return settings;
}

// A trouble on standard error, after the program's name.
void tell(const QString &trouble)
{
    std::fprintf(stderr, "daq-sim: %s\n", qPrintable(trouble));
}

// A symbolic link may be replaced, as one left by an earlier run; any other file is someone's.
bool makeLink(const QString &linkPath, const QString &target)
{
    const QFileInfo existing(linkPath);
    if (!existing.isSymLink() && existing.exists()) {
        tell(QCoreApplication::translate("daq-sim", "%1 is no symbolic link; it is left alone")
                 .arg(linkPath));
        return false;
    }
    QFile slave(target);
    if ((existing.isSymLink() && !QFile::remove(linkPath)) || !slave.link(linkPath)) {
        tell(QCoreApplication::translate("daq-sim", "cannot link %1: %2")
                 .arg(linkPath, slave.errorString()));
        return false;
    }
    return true;
}

void removeLink(const QString &linkPath, const QString &target)
{
    const QFileInfo link(linkPath);
    if (link.isSymLink() && link.symLinkTarget() == target)
        QFile::remove(linkPath);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(DAQ_VERSION));
    Translation::install();
    int status = 0;
    const std::optional<Settings> settings = parseSettings(app, &status);
    if (!settings)
        return status;
    // Before the path is out, since whoever reads it may stop this process at once.
    stopOnSignals();

    UnitLine line;
    const bool opened =
        settings->devicePath.isEmpty() ? line.openPty() : line.openDevice(settings->devicePath);
    if (!opened) {
        tell(QCoreApplication::translate("daq-sim", "cannot open the line: %1")
                 .arg(line.errorString()));
        return 1;
    }
    if (!settings->linkPath.isEmpty() && !makeLink(settings->linkPath, line.slavePath()))
        return 1;
    if (line.isPty()) {
        std::printf("%s\n", qPrintable(line.slavePath()));
        std::fflush(stdout);
    }

    const StopRequest stopRequested = [] { return stopSignalled != 0; };
    PairPattern pattern(settings->kind, settings->seed);
    PairSender sender(line, pattern, settings->pace);
    sender.run(stopRequested);
    std::printf("sent %lld bytes, %lld pairs\n", sender.bytesSent(), sender.bytesSent() / 2);
    std::fflush(stdout);
    if (sender.isFinished())
        line.letReaderFinish(stopRequested);

    if (!settings->linkPath.isEmpty())
        removeLink(settings->linkPath, line.slavePath());
    if (line.failed()) {
        tell(line.errorString());
        return 1;
    }
    return 0;
}
