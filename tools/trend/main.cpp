// daq-trend: the eight channels of a data log over time, or a time range of it as CSV.
#include "config.h"
#include "logging/logstore.h"
#include "trend/csvexport.h"
#include "trend/trendwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMenu>
#include <QSaveFile>

#include <cstdio>

namespace {
int usageError(const QString &message)
{
    std::fprintf(stderr, "daq-trend: %s\nTry daq-trend --help.\n", qUtf8Printable(message));
    return 2;
}

int exportCsv(const QString &logPath, const QString &csvPath, const CsvExport::TimeRange &range)
{
    QFile standardOutput;
    QSaveFile file(csvPath);
    const bool toStandardOutput = csvPath == QLatin1String("-");
    QIODevice *out = toStandardOutput ? static_cast<QIODevice *>(&standardOutput) : &file;
    QString error;
    const bool opened = toStandardOutput ? standardOutput.open(stdout, QIODevice::WriteOnly)
                                         : file.open(QIODevice::WriteOnly);
    if (!opened)
        error = QStringLiteral("Cannot write \"%1\": %2.").arg(csvPath, out->errorString());
    // A failed export leaves no file behind: the CSV is only put in place whole.
    else if (CsvExport::write(logPath, range, out, &error) && !toStandardOutput && !file.commit())
        error = QStringLiteral("Cannot write \"%1\": %2.").arg(csvPath, file.errorString());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "daq-trend: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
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
                                                 "(yyyy-MM-dd HH:mm:ss.zzz) or a leading part."),
                                  QStringLiteral("time"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("With --csv: the last time, included, or a "
                                               "leading part of it: every time that starts "
                                               "with it is included."),
                                QStringLiteral("time"));
    parser.addOptions({help, version, csv, from, to});
    parser.addPositionalArgument(QStringLiteral("log"),
                                 QStringLiteral("The log file (default: daq.mdb beside the "
                                                "program)."),
                                 QStringLiteral("[LOG]"));

    // Read before any application exists, so that a wrong command line needs no display.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.positionalArguments().size() > 1)
        return usageError(QStringLiteral("one log file at most."));
    if (!parser.isSet(csv) && (parser.isSet(from) || parser.isSet(to)))
        return usageError(QStringLiteral("--from and --to go with --csv."));

    QCoreApplication::setApplicationName(QStringLiteral("daq-trend"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DAQ_VERSION));
    if (parser.isSet(help) || parser.isSet(version) || parser.isSet(csv)) {
        // The CSV, the help and the version run without a display.
        const QCoreApplication app(argc, argv);
        if (parser.isSet(help))
            parser.showHelp(0);
        if (parser.isSet(version))
            parser.showVersion();
        const QString logPath = parser.positionalArguments().value(0, LogStore::defaultPath());
        return exportCsv(logPath, parser.value(csv), {parser.value(from), parser.value(to)});
    }

    QApplication app(argc, argv);
    TrendWindow window(parser.positionalArguments().value(0, LogStore::defaultPath()));
    window.enableOpening();
    window.fileMenu()->addSeparator();
    window.fileMenu()->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &window,
                                 &QWidget::close);
    window.show();
    return app.exec();
}
