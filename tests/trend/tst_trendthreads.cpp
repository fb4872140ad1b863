// The trend reads the log on a thread of its own: whatever the operator does in its window, the
// window's thread runs no statement against the log.

#include "tests/support/statementthreads.h"
#include "trend/spanstatisticsdialog.h"
#include "trend/trendsource.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "trendrows.h"
#include "waitforplot.h"

#include <QApplication>
#include <QToolTip>
#include <QtTest>

class TestTrendThreads : public QObject
{
    Q_OBJECT

private slots:
    void windowsThreadRunsNoStatementAgainstTheLog();
};

namespace {
// The statements that readers ran on `thread`, one a line, for a failure to tell them; the
// test's own writes to the log are not the trend's.
QStringList statementsOn(const QThread *thread)
{
    QStringList found;
    for (const StatementThreads::Statement &statement : StatementThreads::recorded()) {
        if (statement.readOnly && statement.thread == thread)
            found << statement.sql;
    }
    return found;
}
} // namespace

void TestTrendThreads::windowsThreadRunsNoStatementAgainstTheLog()
{
    const Log log(steadyRows(1, 5000));
    StatementThreads::start();
    TrendWindow window(log.path);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    QCOMPARE(view->shownRecords(), qint64(5000));

    // Zooms and pans by keys and wheel, down to single records.
    for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Right, Qt::Key_Minus, Qt::Key_Home}) {
        QTest::keyClick(view, key);
        QVERIFY(waitForPlot(view));
    }
    const QRectF plot = view->chart()->plotArea();
    const QPoint mouse = plot.center().toPoint();
    for (int notch = 0; notch < 8; ++notch) {
        QWheelEvent wheel(mouse, view->mapToGlobal(mouse), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    QVERIFY(waitForPlot(view));
    QVERIFY(view->shownTo() - view->shownFrom() + 1 < plot.width());

    // The cursor line, the tooltip, the two cursors' readout and a span's statistics.
    QTest::mouseMove(view->viewport(), mouse);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), generousMs);
    QVERIFY(!view->cursorText().isEmpty());
    for (const int x : {mouse.x() - 100, mouse.x() + 100})
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint(x, mouse.y()));
    QVERIFY(waitForPlot(view));
    QVERIFY2(view->cursorsText().contains(QStringLiteral("Sensor 1: ")),
             qPrintable(view->cursorsText()));
    QTest::keyClick(view, Qt::Key_S);
    SpanStatisticsDialog *statistics = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(statistics = view->findChild<SpanStatisticsDialog *>(), generousMs);
    QTRY_VERIFY_WITH_TIMEOUT(!statistics->isComputing(), generousMs);

    // The log grows, and is followed at its end, the whole log shown.
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(view, key);
        QVERIFY(waitForPlot(view));
    }
    log.append(steadyRows(5001, 6000));
    QVERIFY(pollAndWait(window));
    QCOMPARE(view->shownRecords(), qint64(6000));

    QVERIFY(!StatementThreads::recorded().isEmpty());
    const QStringList onWindowsThread = statementsOn(QThread::currentThread());
    QVERIFY2(onWindowsThread.isEmpty(), qPrintable(onWindowsThread.join(u'\n')));

    // The recorder sees a read on this thread, as it would see the trend's.
    TrendSource source(log.path);
    QVERIFY(source.open());
    QVERIFY(!statementsOn(QThread::currentThread()).isEmpty());
}

QTEST_MAIN(TestTrendThreads)
#include "tst_trendthreads.moc"
