// daq-trend: the eight channels of a data log over time, or a time range of it as CSV.
#include "config.h"
#include "logging/logstore.h"
#include "trend/alarmexport.h"
#include "trend/csvexport.h"
#include "trend/trendwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMenu>

#include <cstdio>
#include <optional>
#include <utility>

namespace {
int usageError(const QString &message)
{
    std::fprintf(stderr, "daq-trend: %s\nTry daq-trend --help.\n", qUtf8Printable(message));
    return 2;
}

int exportCsv(const QString &logPath, const QString &csvPath, const CsvExport::TimeRange &range,
              CsvExport::ReadingsAs readings)
{
    QString error;
    if (csvPath != QLatin1String("-")) {
        CsvExport::writeFile(logPath, range, csvPath, &error, readings);
    } else if (const QString refusal = CsvExport::refusalOfTarget(logPath, "/dev/stdout");
               !refusal.isEmpty()) {
        // Standard output sent to the log by the shell: nothing more goes into it.
        error = QStringLiteral("Will not write the CSV to standard output: %1.").arg(refusal);
    } else {
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly))
            error = QStringLiteral("Cannot write to standard output: %1.")
                        .arg(standardOutput.errorString());
        else
            CsvExport::write(logPath, range, &standardOutput, &error, readings);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "daq-trend: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}

int exportAlarms(const QString &logPath, const QString &csvPath)
{
    QString error;
    if (csvPath != QLatin1String("-")) {
        AlarmExport::writeFile(logPath, csvPath, &error);
    } else if (const QString refusal = CsvExport::refusalOfTarget(logPath, "/dev/stdout");
               !refusal.isEmpty()) {
        error = QStringLiteral("Will not write the CSV to standard output: %1.").arg(refusal);
    } else {
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly))
            error = QStringLiteral("Cannot write to standard output: %1.")
                        .arg(standardOutput.errorString());
        else
            AlarmExport::write(logPath, &standardOutput, &error);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "daq-trend: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}

// The end of the range that an option gives, in the stored form; empty when it is not set.
std::optional<QString> rangeEnd(const QCommandLineParser &parser, const QCommandLineOption &end)
{
    if (!parser.isSet(end))
        return QString();
    return CsvExport::storedTime(parser.value(end));
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws the eight channels of a data log against time, also while the logger writes to "
        "it; with --csv, writes a time range of it as CSV instead, without a window.\n"
        "Keys: + and - zoom, the arrows pan, Home shows the whole log; the wheel zooms around "
        "the mouse and a drag pans."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Write the records as CSV to <file> (- for "
                                                "standard output) and end."),
                                 QStringLiteral("file"));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("With --csv: the first time, as stored "
                                                 "(yyyy-MM-dd HH:mm:ss.zzz) or a leading part, "
                                                 "also with T in place of the blank."),
                                  QStringLiteral("time"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("With --csv: the last time, included, or a "
                                               "leading part of it: every time that starts "
                                               "with it is included."),
                                QStringLiteral("time"));
    const QCommandLineOption raw(QStringLiteral("raw"),
                                 QStringLiteral("Tell the readings as the raw counts of the table "
                                                "daq, under the names Sensor 1 to Sensor 8: no "
                                                "names, values or units from the channel "
                                                "settings kept in the log, and a CSV of the "
                                                "table's fields alone."));
    const QCommandLineOption alarmsCsv(
        QStringLiteral("alarms-csv"),
        QStringLiteral("Write the log's alarms as CSV to <file> (- for standard output) and end: "
                       "each alarm's kind, channel, start, end, extreme value and "
                       "acknowledgement."),
        QStringLiteral("file"));
    parser.addOptions({help, version, csv, from, to, raw, alarmsCsv});
    parser.addPositionalArgument(QStringLiteral("log"),
                                 QStringLiteral("The log file (default: daq.mdb beside the "
                                                "program)."),
                                 QStringLiteral("[LOG]"));

    // Read before any application exists, so that a wrong command line needs no display.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.positionalArguments().size() > 1)
        return usageError(QStringLiteral("one log file at most."));
    if (parser.positionalArguments().value(0, QStringLiteral("log")).isEmpty())
        return usageError(QStringLiteral("the name of the log file is empty."));
    if (parser.isSet(csv) && parser.value(csv).isEmpty())
        return usageError(QStringLiteral("the value of --csv is empty; give a file, or - for "
                                         "standard output."));
    if (parser.isSet(alarmsCsv) && parser.value(alarmsCsv).isEmpty())
        return usageError(QStringLiteral("the value of --alarms-csv is empty; give a file, or - "
                                         "for standard output."));
    if (parser.isSet(alarmsCsv) && parser.isSet(csv))
        return usageError(QStringLiteral("--csv and --alarms-csv go one at a time."));
    if (!parser.isSet(csv) && (parser.isSet(from) || parser.isSet(to)))
        return usageError(QStringLiteral("--from and --to go with --csv."));
    CsvExport::TimeRange range;
    for (auto [option, end] : {std::pair{&from, &range.from}, std::pair{&to, &range.to}}) {
        const std::optional<QString> time = rangeEnd(parser, *option);
        if (!time)
            return usageError(QStringLiteral("--%1 \"%2\" is not a time; give %3.")
                                  .arg(option->names().constFirst(), parser.value(*option),
                                       QLatin1StringView(CsvExport::acceptedTimeForms)));
        *end = *time;
    }
    if (CsvExport::startsAfterItsEnd(range))
        return usageError(QStringLiteral("--from \"%1\" is after --to \"%2\".")
                              .arg(parser.value(from), parser.value(to)));

    const auto readings =
        parser.isSet(raw) ? CsvExport::ReadingsAs::RawCounts : CsvExport::ReadingsAs::Values;
    QCoreApplication::setApplicationName(QStringLiteral("daq-trend"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DAQ_VERSION));
    if (parser.isSet(help) || parser.isSet(version) || parser.isSet(csv) ||
        parser.isSet(alarmsCsv)) {
        // The CSV, the help and the version run without a display.
        const QCoreApplication app(argc, argv);
        if (parser.isSet(help))
            parser.showHelp(0);
        if (parser.isSet(version))
            parser.showVersion();
        const QString logPath = parser.positionalArguments().value(0, LogStore::defaultPath());
        if (parser.isSet(alarmsCsv))
            return exportAlarms(logPath, parser.value(alarmsCsv));
        return exportCsv(logPath, parser.value(csv), range, readings);
    }

    QApplication app(argc, argv);
    TrendWindow window(parser.positionalArguments().value(0, LogStore::defaultPath()), nullptr,
                       readings);
    window.enableOpening();
    window.fileMenu()->addSeparator();
    window.fileMenu()->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &window,
                                 &QWidget::close);
    window.show();
    return app.exec();
}
