// What daq-trend's window keeps of itself: Follow as the view is, the recent logs that opened,
// its settings beside daq's, and one state of the plot and the status bar while a log is locked.
#include "logging/blocksummaries.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"
#include "tests/support/writelock.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "waitforplot.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// `records` records 100 ms apart, Sensor 1 rising and falling, made by SQLite itself.
QString makeLog(const QTemporaryDir &folder, const QString &name, qint64 records)
{
    const QString path = folder.filePath(name);
    QString error;
    if (!createLogFile(path, &error) ||
        !runSql(path, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < %1) INSERT INTO daq SELECT i, "
                                      "strftime('%Y-%m-%d %H:%M:%f', '2026-12-22 14:00:00', "
                                      "printf('+%.3f seconds', i / 10.0)), i % 256, 100, 50, 60, "
                                      "70, 80, 90, 10 FROM n")
                           .arg(records)}))
        qFatal("cannot make the log: %s", qPrintable(error));
    return path;
}

QAction *followAction(TrendWindow &window)
{
    return window.findChild<QAction *>(QStringLiteral("follow"));
}

QStringList recentOf(const TrendWindow &window)
{
    QStringList shown;
    for (QAction *item : window.findChild<QMenu *>(QStringLiteral("recentLogs"))->actions())
        shown << item->text();
    return shown;
}
} // namespace

class TestTrendWindowState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followUnchecksItselfWhenTheViewLeavesTheEnd();
    void remembersOnlyLogsThatOpenedBesideDaqsSettings();
    void keepsPlotAndStatusBarAsOneWhileTheLogIsLocked();
    void keepsTheLastPlotTillTheNextIsRead();
    void tellsHowFarTheBlockSummariesAreBuilt();

private:
    QTemporaryDir folder_;
    QTemporaryDir settingsFolder_;
};

void TestTrendWindowState::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
}

void TestTrendWindowState::followUnchecksItselfWhenTheViewLeavesTheEnd()
{
    TrendWindow window(makeLog(folder_, QStringLiteral("follow.mdb"), 3000));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    QVERIFY(followAction(window)->isChecked());

    // A zoom at the right edge keeps the end in sight; one in the middle leaves it.
    const QPointF right(view->chart()->plotArea().right() - 1,
                        view->chart()->plotArea().center().y());
    QWheelEvent atEnd(right, view->mapToGlobal(right), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &atEnd);
    QVERIFY(waitForPlot(view));
    QVERIFY(followAction(window)->isChecked());
    QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY(waitForPlot(view));
    QVERIFY(!followAction(window)->isChecked());
    QVERIFY(!view->isFollowing());
    // End goes back to it, following again; a pan leaves it once more.
    QTest::keyClick(view, Qt::Key_End);
    QVERIFY(waitForPlot(view));
    QVERIFY(followAction(window)->isChecked());
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY(waitForPlot(view));
    QVERIFY(!followAction(window)->isChecked());
}

void TestTrendWindowState::remembersOnlyLogsThatOpenedBesideDaqsSettings()
{
    const QString good = makeLog(folder_, QStringLiteral("good.mdb"), 100);
    const QString missing = folder_.filePath(QStringLiteral("missing.mdb"));
    const QString notALog = folder_.filePath(QStringLiteral("not-a-log.mdb"));
    QVERIFY(writeFile(notALog, "no database"));
    {
        TrendWindow window(good);
        QVERIFY(waitForPlot(window.view()));
        window.enableOpening();
        window.openLog(notALog);
        QVERIFY(waitForPlot(window.view()));
        window.openLog(missing);
        QVERIFY(waitForPlot(window.view()));
        QCOMPARE(recentOf(window), QStringList{good});
        // A log that was not there at first is remembered once it opens.
        QString error;
        QVERIFY2(createLogFile(missing, &error), qPrintable(error));
        QVERIFY(pollAndWait(window));
        QCOMPARE(recentOf(window), (QStringList{missing, good}));
    }
    // In daq's folder of settings, as daq-trend's own.
    QVERIFY(QFile::exists(settingsFolder_.filePath(QStringLiteral("daq/daq-trend.conf"))));
    TrendWindow window(notALog);
    QVERIFY(waitForPlot(window.view()));
    window.enableOpening();
    QCOMPARE(recentOf(window), (QStringList{missing, good}));
}

void TestTrendWindowState::keepsPlotAndStatusBarAsOneWhileTheLogIsLocked()
{
    const QString path = makeLog(folder_, QStringLiteral("locked.mdb"), 3000);
    TrendWindow window(path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    const WriteLock lock(path);
    QVERIFY(lock.isHeld());
    QVERIFY(pollAndWait(window));
    const QString status = window.statusBar()->currentMessage();
    const QImage plot = view->grab().toImage();

    // A zoom and a pan meanwhile change neither: both tell the last picture, the note the lock.
    QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY(waitForPlot(view));
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY(waitForPlot(view));
    QCOMPARE(window.statusBar()->currentMessage(), status);
    QCOMPARE(view->grab().toImage(), plot);
}

void TestTrendWindowState::keepsTheLastPlotTillTheNextIsRead()
{
    TrendWindow window(makeLog(folder_, QStringLiteral("zoomed.mdb"), 3000));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    const QString status = window.statusBar()->currentMessage();
    const QImage plot = view->grab().toImage();
    const double from = view->shownFromMsecs();
    const double to = view->shownToMsecs();

    // Zoomed in, and read on the reader's thread: till its columns come, the plot, its range
    // and the status bar tell the last picture, never an empty plot.
    QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY(view->isLoading());
    QCOMPARE(view->shownFromMsecs(), from);
    QCOMPARE(view->shownToMsecs(), to);
    QCOMPARE(window.statusBar()->currentMessage(), status);
    QCOMPARE(view->grab().toImage(), plot);

    // Then all three tell the new one.
    QVERIFY(waitForPlot(view));
    QVERIFY(view->shownToMsecs() - view->shownFromMsecs() < (to - from) / 1.4);
    QVERIFY(window.statusBar()->currentMessage() != status);
    QVERIFY(view->grab().toImage() != plot);
}

void TestTrendWindowState::tellsHowFarTheBlockSummariesAreBuilt()
{
    // A log made before the summaries, the logger's first step of catching up taken.
    const qint64 records = 4 * BlockSummaries::recordsPerStep;
    const QString path = makeLog(folder_, QStringLiteral("summarizing.mdb"), records);
    const auto message = [&path] {
        TrendWindow window(path);
        if (!waitForPlot(window.view()))
            return QStringLiteral("not drawn");
        return window.statusBar()->currentMessage();
    };
    QVERIFY(!message().contains(QStringLiteral("block summaries")));
    LogStore store(path);
    store.addCompanion(std::make_shared<BlockSummaries>());
    QVERIFY(store.openLog());
    QVERIFY(store.catchUpCompanions());
    QVERIFY(message().endsWith(QStringLiteral("; block summaries built for 25 %")));
    while (store.companionsBehind())
        QVERIFY(store.catchUpCompanions());
    QVERIFY(store.closeLog());
    QVERIFY(!message().contains(QStringLiteral("block summaries")));
}

QTEST_MAIN(TestTrendWindowState)
#include "tst_trendwindowstate.moc"
