// daq-trend --image: the trend's plot written to PNG, SVG or PDF by a program run with no display
// and no platform named, and its answers to what it cannot draw.
#include "trendlog.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

namespace {
// Runs daq-trend --image in an environment stripped of its display settings and judges the picture
// by its content, or the refusal by its message and exit code. The arguments go through
// runWithoutDisplay, which returns a Run, and contentOf then reads the picture back for checks
// that suit its format: text in an SVG, the page size in a PDF, pixels in a PNG. A refusal must
// also leave no picture behind.
struct Run {
    // Stays -1 when the program does not start, runs past the time limit or crashes, which matches
    // no exit code expected here.
    int exitCode = -1;
    QByteArray errors;
};

// As a scheduled job runs it: no display, no platform chosen.
Run runWithoutDisplay(const QStringList &arguments)
{
    QProcess process;
    // Starts from the test's own environment, so that paths and the like still hold and only the
    // display settings are missing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Test runs often set this to "offscreen"; passed on, it would hide whether the program
    // manages without it.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(trendProgram(), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

// Gives empty content for a file that cannot be opened, so a missing picture fails at the check of
// its content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestTrendImage : public QObject
{
    Q_OBJECT

private slots:
    void drawsTheLogWithoutADisplay_data();
    void drawsTheLogWithoutADisplay();
    void refusesWhatItCannotDraw_data();
    void refusesWhatItCannotDraw();
};

void TestTrendImage::drawsTheLogWithoutADisplay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG") << "trend.png" << QStringList() << QSize(1280, 720);
    // The suffix counts in capitals too.
    QTest::newRow("PNG of a size")
        << "trend.PNG" << QStringList{"--size", "640x480"} << QSize(640, 480);
    QTest::newRow("SVG") << "trend.svg" << QStringList() << QSize(1280, 720);
    QTest::newRow("PDF") << "trend.pdf" << QStringList{"--size", "800x400"} << QSize(800, 400);
    QTest::newRow("PNG of a range")
        << "range.png" << QStringList{"--from",           "2026-12-22 14:01", "--to",
                                      "2026-12-22T14:02", "--size",           "300x200"}
        << QSize(300, 200);
}

void TestTrendImage::drawsTheLogWithoutADisplay()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QSize, size);
    // Long enough to be reduced on other threads: the picture waits for the whole detail.
    const TrendLog log(60'000, calibrations(30'000));
    const QString path = log.folder.filePath(name);

    const Run run =
        runWithoutDisplay(QStringList{"--image", path} + options + QStringList{log.path});

    QVERIFY2(run.exitCode == 0, run.errors.constData());
    // Warnings on the error output fail the test even when the picture has been drawn.
    QVERIFY2(run.errors.isEmpty(), run.errors.constData());
    const QByteArray drawn = contentOf(path);
    // The suffix picks the check; trend.PNG matches neither test and so goes to the PNG branch
    // with the others.
    if (name.endsWith(".svg")) {
        // The legend and the axes' titles are text of the drawing, in the operator's units.
        QVERIFY(drawn.contains("<svg"));
        for (const char *text : {"Boiler (°C)", "Supply (V)", "Flow (l/min)", "Sensor 8", "Counts"})
            QVERIFY2(drawn.contains(text), text);
    } else if (name.endsWith(".pdf")) {
        QVERIFY(drawn.startsWith("%PDF-"));
        // A PDF measures in points, 72 to the inch, against 96 pixels to the inch: 800 x 0.75 =
        // 600 and 400 x 0.75 = 300.
        QVERIFY(drawn.contains("/MediaBox [0 0 600.000000 300.000000]"));
    } else {
        const QImage image = QImage::fromData(drawn, "PNG");
        QCOMPARE(image.size(), size);
        // Lines are drawn in the plot: Boiler's blue is there.
        bool blue = false;
        // Looks for the exact colour, so a pixel blended with the background does not count; both
        // loops stop at the first match.
        for (int y = 0; y < image.height() && !blue; ++y) {
            for (int x = 0; x < image.width() && !blue; ++x)
                blue = image.pixelColor(x, y) == QColor(0x1f, 0x77, 0xb4);
        }
        QVERIFY(blue);
    }
}

void TestTrendImage::refusesWhatItCannotDraw_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 1 where the log or the target is at fault, 2 where the command line is.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");
    QTest::newRow("no such log") << QStringList{"--image", "OUT.png", "missing.mdb"} << 1
                                 << "there is no such file";
    // OUT becomes a full path after "nowhere/", which makes a relative path through a folder that
    // does not exist.
    QTest::newRow("a folder that is not there")
        << QStringList{"--image", "nowhere/OUT.png", "LOG"} << 1 << "Cannot write";
    QTest::newRow("an empty log") << QStringList{"--image", "OUT.png", "EMPTY"} << 1
                                  << "holds no records";
    QTest::newRow("another format")
        << QStringList{"--image", "OUT.gif", "LOG"} << 2 << ".png, .svg or .pdf";
    QTest::newRow("no suffix") << QStringList{"--image", "OUT", "LOG"} << 2 << ".png, .svg";
    QTest::newRow("a size not WxH")
        << QStringList{"--image", "OUT.png", "--size", "640", "LOG"} << 2 << "is not WxH";
    // Has the right form and is refused for its width, with the same message as a wrong form.
    QTest::newRow("a size too small")
        << QStringList{"--image", "OUT.png", "--size", "99x400", "LOG"} << 2 << "is not WxH";
    QTest::newRow("a size without --image")
        << QStringList{"--size", "640x480", "LOG"} << 2 << "--size goes with --image";
    QTest::newRow("--csv beside it")
        << QStringList{"--image", "OUT.png", "--csv", "x.csv", "LOG"} << 2 << "one at a time";
    QTest::newRow("a wrong time") << QStringList{"--image", "OUT.png", "--from", "14:00", "LOG"}
                                  << 2 << "is not a time";
}

void TestTrendImage::refusesWhatItCannotDraw()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    const TrendLog log(100);
    // A log of its own in another folder, so that it does not disturb the listing of the first
    // one's folder below.
    const TrendLog empty(0);
    for (QString &argument : arguments) {
        // OUT is replaced anywhere in an argument, so that each row keeps its own suffix; LOG and
        // EMPTY only where they are the whole argument.
        argument.replace(QStringLiteral("OUT"), log.folder.filePath(QStringLiteral("out")));
        if (argument == u"LOG")
            argument = log.path;
        else if (argument == u"EMPTY")
            argument = empty.path;
    }

    const Run run = runWithoutDisplay(arguments);

    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(told.toUtf8()), run.errors.constData());
    // One line, or a line and the hint to --help.
    QVERIFY2(run.errors.count('\n') <= 2, run.errors.constData());
    // The pattern also catches a target without a suffix and any partial file named after the
    // target.
    QCOMPARE(QDir(log.folder.path()).entryList({"out*"}, QDir::Files), QStringList());
}

QTEST_MAIN(TestTrendImage)
#include "tst_trendimage.moc"
