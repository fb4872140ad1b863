// daq-trend: the eight channels of a data log over time, or a time range of it as CSV or as an
// image.
#include "config.h"
#include "logging/logplace.h"
#include "session/commandline.h"
#include "session/translation.h"
#include "trend/alarmexport.h"
#include "trend/csvexport.h"
#include "trend/trendimage.h"
#include "trend/trendwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {
// Writes a CSV into the file at csvPath, or to standard output for "-", never into the log: 1
// with the reason on standard error when it cannot.
int exportCsv(const QString &logPath, const QString &csvPath,
              const std::function<bool(const QString &target, QString *error)> &toFile,
              const std::function<bool(QIODevice *out, QString *error)> &toDevice)
{
    QString error;
    if (csvPath != QLatin1String("-")) {
        toFile(csvPath, &error);
    } else if (const QString refusal = CsvExport::refusalOfTarget(logPath, "/dev/stdout");
               !refusal.isEmpty()) {
        // Standard output sent to the log by the shell: nothing more goes into it.
        error = QCoreApplication::translate("daq-trend",
                                            "Will not write the CSV to standard output: %1.")
                    .arg(refusal);
    } else {
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly))
            error = QCoreApplication::translate("daq-trend", "Cannot write to standard output: %1.")
                        .arg(standardOutput.errorString());
        else
            toDevice(&standardOutput, &error);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "daq-trend: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}

int drawImage(const QString &logPath, const QString &imagePath, const CsvExport::TimeRange &range,
              QSize size, CsvExport::ReadingsAs readings)
{
    QString error;
    if (!TrendImage::draw(logPath, range, size, imagePath, &error, readings)) {
        std::fprintf(stderr, "daq-trend: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}

// WxH, each side from 100 to 20000 pixels; none for anything else.
std::optional<QSize> imageSize(const QString &text)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d{3,5})x(\\d{3,5})$")).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    if (std::min(size.width(), size.height()) < 100 ||
        std::max(size.width(), size.height()) > 20000)
        return std::nullopt;
    return size;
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
    // Read before any application with a display exists, so that a wrong command line needs no
    // display, and told in the system's language.
    auto commandLineApplication = std::make_unique<QCoreApplication>(argc, argv);
    Translation::install();
    const QStringList arguments = QCoreApplication::arguments();

    CommandLine commandLine(
        "daq-trend",
        QCoreApplication::translate(
            "daq-trend",
            "Draws the eight channels of a data log against time, also while the logger writes "
            "to it; with --csv or --image, writes a time range of it as CSV or as a picture "
            "instead, without a window or a display.\n"
            "Keys: + and - zoom, the arrows pan, Home shows the whole log; the wheel zooms around "
            "the mouse and a drag pans."));
    QCommandLineParser &parser = commandLine.parser();
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QCoreApplication::translate("daq-trend", "Write the records as CSV to <file> (- for "
                                                 "standard output) and end."),
        QCoreApplication::translate("daq-trend", "file"));
    const QCommandLineOption image(
        QStringLiteral("image"),
        QCoreApplication::translate("daq-trend", "Draw the plot to <file>, PNG, SVG or PDF by "
                                                 "its suffix, and end."),
        QCoreApplication::translate("daq-trend", "file"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QCoreApplication::translate("daq-trend", "With --image: the picture's width and height "
                                                 "in pixels (default 1280x720)."),
        QStringLiteral("WxH"));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QCoreApplication::translate("daq-trend", "With --csv or --image: the first time, as stored "
                                                 "(yyyy-MM-dd HH:mm:ss.zzz) or a leading part, "
                                                 "also with T in place of the blank."),
        QCoreApplication::translate("daq-trend", "time"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QCoreApplication::translate("daq-trend",
                                    "With --csv or --image: the last time, included, or a "
                                    "leading part of it: every time that starts "
                                    "with it is included."),
        QCoreApplication::translate("daq-trend", "time"));
    const QCommandLineOption raw(
        QStringLiteral("raw"),
        QCoreApplication::translate("daq-trend", "Tell the readings as the raw counts of the table "
                                                 "daq, under the names Sensor 1 to Sensor 8: no "
                                                 "names, values or units from the channel "
                                                 "settings kept in the log, and a CSV of the "
                                                 "table's fields alone; with --image, the "
                                                 "lines in counts."));
    const QCommandLineOption alarmsCsv(
        QStringLiteral("alarms-csv"),
        QCoreApplication::translate(
            "daq-trend", "Write the log's alarms as CSV to <file> (- for standard output) and end: "
                         "each alarm's kind, channel, start, end, extreme value and "
                         "acknowledgement."),
        QCoreApplication::translate("daq-trend", "file"));
    parser.addOptions({csv, image, size, from, to, raw, alarmsCsv});
    parser.addPositionalArgument(
        QStringLiteral("log"),
        QCoreApplication::translate("daq-trend", "The log file (default: %1).")
            .arg(LogPlace::defaultPathHelp()),
        QStringLiteral("[LOG]"));

    if (!parser.parse(arguments))
        return commandLine.refuse(parser.errorText());
    if (parser.positionalArguments().size() > 1)
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "one log file at most."));
    if (parser.positionalArguments().value(0, QStringLiteral("log")).isEmpty())
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "the name of the log file is empty."));
    if (parser.isSet(csv) && parser.value(csv).isEmpty())
        return commandLine.refuse(QCoreApplication::translate(
            "daq-trend", "the value of --csv is empty; give a file, or - for "
                         "standard output."));
    if (parser.isSet(csv) && parser.isSet(image))
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "--csv and --image: one at a time."));
    if (parser.isSet(image) && !TrendImage::isWritable(parser.value(image)))
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "--image \"%1\" does not end in %2.")
                .arg(parser.value(image), QLatin1StringView(TrendImage::acceptedSuffixes)));
    if (!parser.isSet(csv) && !parser.isSet(image) && (parser.isSet(from) || parser.isSet(to)))
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "--from and --to go with --csv or --image."));
    if (!parser.isSet(image) && parser.isSet(size))
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "--size goes with --image."));
    const std::optional<QSize> pictureSize =
        parser.isSet(size) ? imageSize(parser.value(size)) : TrendImage::defaultSize;
    if (!pictureSize)
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend",
                                        "--size \"%1\" is not WxH, two numbers of pixels from "
                                        "100 to 20000 (1280x720).")
                .arg(parser.value(size)));
    if (parser.isSet(alarmsCsv) && parser.value(alarmsCsv).isEmpty())
        return commandLine.refuse(QCoreApplication::translate(
            "daq-trend", "the value of --alarms-csv is empty; give a file, or - "
                         "for standard output."));
    if (parser.isSet(alarmsCsv) && (parser.isSet(csv) || parser.isSet(image)))
        return commandLine.refuse(QCoreApplication::translate(
            "daq-trend", "--alarms-csv goes alone, without --csv or --image."));
    CsvExport::TimeRange range;
    for (auto [option, end] : {std::pair{&from, &range.from}, std::pair{&to, &range.to}}) {
        const std::optional<QString> time = rangeEnd(parser, *option);
        if (!time)
            return commandLine.refuse(
                QCoreApplication::translate("daq-trend", "--%1 \"%2\" is not a time; give %3.")
                    .arg(option->names().constFirst(), parser.value(*option),
                         QLatin1StringView(CsvExport::acceptedTimeForms)));
        *end = *time;
    }
    if (CsvExport::startsAfterItsEnd(range))
        return commandLine.refuse(
            QCoreApplication::translate("daq-trend", "--from \"%1\" is after --to \"%2\".")
                .arg(parser.value(from), parser.value(to)));

    const auto readings =
        parser.isSet(raw) ? CsvExport::ReadingsAs::RawCounts : CsvExport::ReadingsAs::Values;
    commandLineApplication.reset();
    QCoreApplication::setApplicationName(QStringLiteral("daq-trend"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DAQ_VERSION));
    if (commandLine.asksForHelpOrVersion() || parser.isSet(csv) || parser.isSet(alarmsCsv)) {
        // The CSV, the help and the version run without a display.
        const QCoreApplication app(argc, argv);
        Translation::install();
        if (commandLine.answeredHelpOrVersion())
            return 0;
        const QString logPath = parser.positionalArguments().value(0, LogPlace::defaultPath());
        if (parser.isSet(alarmsCsv))
            return exportCsv(
                logPath, parser.value(alarmsCsv),
                [&](const QString &target, QString *error) {
                    return AlarmExport::writeFile(logPath, target, error);
                },
                [&](QIODevice *out, QString *error) {
                    return AlarmExport::write(logPath, out, error);
                });
        return exportCsv(
            logPath, parser.value(csv),
            [&](const QString &target, QString *error) {
                return CsvExport::writeFile(logPath, range, target, error, readings);
            },
            [&](QIODevice *out, QString *error) {
                return CsvExport::write(logPath, range, out, error, readings);
            });
    }

    if (parser.isSet(image)) {
        // Drawn on no screen: the same picture with a display or without one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // What the platform says of windows it has no screen for is no news to a scheduled
        // job: standard error tells only why no picture was drawn.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "daq-trend: %s\n", qUtf8Printable(text));
        });
        const QApplication app(argc, argv);
        Translation::install();
        return drawImage(parser.positionalArguments().value(0, LogPlace::defaultPath()),
                         parser.value(image), range, *pictureSize, readings);
    }

    QApplication app(argc, argv);
    Translation::install();
    TrendWindow window(parser.positionalArguments().value(0, LogPlace::defaultPath()), nullptr,
                       readings);
    window.enableOpening();
    window.fileMenu()->addSeparator();
    window.fileMenu()->addAction(QCoreApplication::translate("daq-trend", "&Quit"),
                                 QKeySequence::Quit, &window, &QWidget::close);
    window.show();
    return app.exec();
}
