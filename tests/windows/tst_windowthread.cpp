// Tests that the window's thread never reads the log: the grid pages, follows new records and
// empties at a delete with every statement on another thread.
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/logfiles.h"
#include "tests/support/ptypair.h"
#include "tests/support/statementthreads.h"
#include "windows/dashboardwindow.h"
#include "windows/logview.h"
#include "windows/messagebox.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

class TestWindowThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldRunNoStatementOnTheWindowsThread();
};

void TestWindowThread::initTestCase()
{
    // Traced from the first connection on, the program's own among them.
    StatementThreads::start();
}

void TestWindowThread::shouldRunNoStatementOnTheWindowsThread()
{
    // A log of 3,000 records, more pages than the grid keeps, made before the watch begins.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    QVERIFY(runSql(log, {QStringLiteral(R"(WITH RECURSIVE n(i) AS
                                 (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
                             INSERT INTO daq ("Serial", "Date/Time", "Sensor 1")
                             SELECT i, '2026-03-14 15:09:26.535', i % 256 FROM n)")}));
    Messages::setHandler([](const Messages::Request &) { return Messages::Yes; });
    PtyPair pty;
    QVERIFY(pty.isValid());

    StatementThreads::start();
    {
        DashboardSession session(DashboardOptions{pty.slavePath(), log});
        QVERIFY(loadDashboard(session));
        DashboardWindow form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *grid = form.findChild<LogView *>(QStringLiteral("fg"));
        QVERIFY(grid);
        const auto topSerial = [grid] { return grid->indexAt(QPoint(1, 1)).data().toString(); };
        QTRY_COMPARE(topSerial(), QStringLiteral("1"));

        // The operator pages through the log with the wheel and the keys.
        const QPointF at(grid->viewport()->width() / 2, grid->viewport()->height() / 2);
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        QTRY_VERIFY(topSerial().toInt() > 1);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_PageDown);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(grid->currentIndex().siblingAtColumn(0).data().toString(),
                     QStringLiteral("3000"));
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(topSerial(), QStringLiteral("1"));
        grid->verticalScrollBar()->setValue(1500);
        QTRY_COMPARE(topSerial(), QStringLiteral("1501"));

        // Records come, the grid follows them at its end, and the delete empties it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 0)).center());
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(pty.write(QByteArray("1\x2A"
                                     "2\x2B")));
        QTRY_COMPARE(session.records()->count(), 3004);
        QTRY_COMPARE(grid->model()->index(grid->model()->rowCount() - 2, 0).data().toString(),
                     QStringLiteral("3004"));
        QSignalSpy deleted(&session, &DashboardSession::recordsDeleted);
        form.findChild<QPushButton *>(QStringLiteral("Command3"))->click();
        QTRY_COMPARE(deleted.count(), 1);
        QVERIFY(pty.write(QByteArray("3\x2C")));
        QTRY_COMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("2"));
    }
    const QList<StatementThreads::Statement> recorded = StatementThreads::recorded();
    Messages::setHandler({});

    // The log was read and written all along, never from the window's thread.
    QStringList onWindowThread;
    qsizetype elsewhere = 0;
    for (const StatementThreads::Statement &statement : recorded) {
        if (statement.thread == QCoreApplication::instance()->thread())
            onWindowThread << statement.sql;
        else
            ++elsewhere;
    }
    QVERIFY(elsewhere > 0);
    QCOMPARE(onWindowThread, QStringList());
}

QTEST_MAIN(TestWindowThread)
#include "tst_windowthread.moc"
