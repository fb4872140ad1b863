// The trend's window: its answers to bad files and a locked log, its follow of a log that is
// being written, its export and image, and the logs it opens and remembers.

#include "tests/support/saveone.h"
#include "tests/support/writelock.h"
#include "trend/channels.h"
#include "trend/csvexport.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "trendpixels.h"
#include "trendrows.h"
#include "waitforplot.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>

// Opens a TrendWindow on logs made for the test and checks what it shows, exports and remembers.
// The log is read on another thread, so a test calls waitForPlot() before it looks at the view. It
// then changes the log from outside, triggers the window's actions or answers its dialogs, and
// waits again with pollAndWait() or a QTRY macro until the window has caught up. Slots ending in
// _data give the rows for the test of the same name. The tests share no members, so each one
// builds its own log and window.
class TestTrendWindow : public QObject
{
    Q_OBJECT

private slots:
    void badFiles_data();
    void badFiles();
    void windowsExportNeverWritesOverTheLog();
    void followsTheLogAsItIsWritten();
    void followsWhatTheProgramLogs();
    void followsOrPausesAndPicksRanges();
    void savesThePlotAsAnImage_data();
    void savesThePlotAsAnImage();
    void lockedLogShowsANoteAndIsReadAgain_data();
    void lockedLogShowsANoteAndIsReadAgain();
    void opensOtherLogsAndRemembersThem();
    void exportRunsBehindAProgressBar_data();
    void exportRunsBehindAProgressBar();
};

// `statements` and `content` are two ways to make the file: SQL run on a new database, or raw
// bytes written as they are. A row that leaves both empty makes no file at all, which is the
// "missing" case. The reason has to turn up both in the program's error output and in the window's
// note.
void TestTrendWindow::badFiles_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QStringList() << QByteArray() << "there is no such file";
    QTest::newRow("not SQLite") << QStringList() << QByteArray("Serial;Date/Time\n1;now\n")
                                << "file is not a database";
    QTest::newRow("no table daq") << QStringList{"CREATE TABLE other (x)"} << QByteArray()
                                  << "it has no table daq";
    // The table stops after "Sensor 1", so the first field that is absent is "Sensor2", and that
    // is the name the reason has to give. Note that the first sensor's field is spelled with a
    // space and the others without.
    QTest::newRow("a field missing")
        << QStringList{"CREATE TABLE daq (\"Serial\", \"Date/Time\", \"Sensor 1\")"} << QByteArray()
        << "has no field \"Sensor2\"";
    // Every field is there, so the log passes the checks of its structure and fails only for want
    // of a record.
    QTest::newRow("no records") << QStringList{"CREATE TABLE daq (\"Serial\", \"Date/Time\", "
                                               "\"Sensor 1\", \"Sensor2\", \"Sensor3\", "
                                               "\"Sensor4\", \"Sensor5\", \"Sensor6\", "
                                               "\"Sensor7\", \"Sensor8\")"}
                                << QByteArray() << "holds no records";
}

// Tries the same bad file twice: through the program's command line with --csv, then in a window
// of this process.
void TestTrendWindow::badFiles()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("daq.mdb"));
    if (!statements.isEmpty())
        QVERIFY(runSql(path, statements));
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    const QString csvPath = folder.filePath(QStringLiteral("out.csv"));

    const Run run = runTrend({"--csv", csvPath, path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(path.toUtf8()) && run.errors.contains(reason.toUtf8()),
             run.errors);
    // The reason alone, on one line: no warnings of Qt's around it.
    QVERIFY2(run.errors.startsWith("daq-trend: ") && run.errors.count('\n') == 1 &&
                 run.errors.endsWith('\n'),
             run.errors);
    // The refusal must come before the target is created, or an empty CSV would look like a
    // finished export.
    QVERIFY(!QFileInfo::exists(csvPath));

    // Drawn, the window asks nothing of a log it could not open.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    TrendWindow window(path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    // The resize makes the view lay itself out anew with no log behind it, and the 50 ms let the
    // event loop deliver what follows while the warning check is on.
    window.resize(900, 500);
    QTest::qWait(50);
    QVERIFY(window.note()->isVisibleTo(&window));
    QVERIFY2(window.note()->text().contains(reason), qPrintable(window.note()->text()));
}

// Exports twice through the menu: first onto the log itself, which must be refused and leave the
// log byte for byte as it was, then to a free name, which must succeed without a message.
void TestTrendWindow::windowsExportNeverWritesOverTheLog()
{
    const Log log(steadyRows(1, 1000));
    QFile file(log.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read before the window opens, so that a change made by merely opening the log would show as
    // well.
    const QByteArray before = file.readAll();
    file.close();
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    QAction *exportCsv = nullptr;
    // The text is compared with its ampersand and dots, so a change to the menu's wording leaves
    // the pointer null and fails the check below.
    for (QAction *action : window.menuBar()->findChildren<QAction *>())
        exportCsv = action->text() == u"&Export CSV..." ? action : exportCsv;
    QVERIFY(exportCsv);

    // The operator types the file's name in the dialog, answers Yes to replacing one that is there,
    // and reads what the window says then.
    QString target;
    // Gathers the text of each message box that was answered, which is how the refusal is seen.
    QStringList told;
    // Pressed after the answer returns: a timer is not run again while its handler runs, and a
    // press may open the next dialog.
    const auto press = [](QAbstractButton *button) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    };
    QTimer answer;
    // Each tick deals with whichever dialog is in front, so one handler works through the whole
    // sequence, however many dialogs come up. The choice of what to export is told by its object
    // name, the file dialog and the message boxes by their class.
    connect(&answer, &QTimer::timeout, &window, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == u"exportChoice") {
            press(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // "fileNameEdit" is the object name inside Qt's own file dialog. A native dialog has
            // no such child, so the test depends on the Qt one being used.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            press(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save));
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            told << box->text();
            // A question is answered Yes, so that the window's own refusal is tested and not the
            // operator's second thoughts. A plain notice has no Yes button and is closed by its
            // default one.
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            press(yes ? yes : box->defaultButton());
        }
    });
    answer.start(50);

    // The export runs on while the window answers; the action is back once it has ended.
    target = log.path;
    exportCsv->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(exportCsv->isEnabled(), generousMs);
    QVERIFY2(told.join(u'\n').contains(QStringLiteral("Will not write the CSV to \"%1\": it is "
                                                      "the log")
                                           .arg(log.path)),
             qPrintable(told.join(u'\n')));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
    file.close();

    // Cleared so that the second export is judged by its own messages: a free name should bring up
    // no box.
    told.clear();
    target = log.folder.filePath(QStringLiteral("shown.csv"));
    exportCsv->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(exportCsv->isEnabled(), generousMs);
    QCOMPARE(told, QStringList());
    QCOMPARE(csvRows(target).size(), 1 + 1000);
}

// Takes a log from empty to 500 and 800 records, then to empty again and to 20. poll() is never
// called here, so the window has to notice each change by itself within the time limit.
void TestTrendWindow::followsTheLogAsItIsWritten()
{
    const Log log;
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    QVERIFY(window.note()->text().contains("no records"));

    log.append(steadyRows(1, 500));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(500), generousMs);
    QVERIFY(window.note()->isHidden());
    // Zoomed in at the end, the shown range keeps its width and moves with the end.
    window.view()->zoom(5, 1.0);
    QVERIFY(waitForPlot(window.view()));
    // The width is counted in records. Were 401 to 500 shown now, 701 to 800 would have to be
    // shown after the next 300 records.
    const qint64 width = window.view()->shownTo() - window.view()->shownFrom();
    log.append(steadyRows(501, 800));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(800), generousMs);
    QCOMPARE(window.view()->shownTo() - window.view()->shownFrom(), width);

    // Emptied by "Delete All Records", then written anew from rowid 1.
    QVERIFY(runSql(log.path, {QStringLiteral("DELETE FROM daq")}));
    QTRY_VERIFY_WITH_TIMEOUT(window.note()->text().contains("no records"), generousMs);
    log.append(steadyRows(1, 20));
    // The new rowids start below the 800 seen last, so a window that asked only for records after
    // that one would never show them. The start at 1 tells that the zoomed range was dropped along
    // with the old records.
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(20), generousMs);
    QCOMPARE(window.view()->shownFrom(), qint64(1));
    QVERIFY(window.note()->isHidden());
}

// Here another process writes the log while the window reads it, so the two have to share the file
// as they do in real use.
void TestTrendWindow::followsWhatTheProgramLogs()
{
    // The program logging from its simulated unit, as an operator would try the two together.
    const Log log;
    QProcess demo;
    // DAQ_BIN_DIR has to name the folder that holds daq-demo, otherwise the start fails and the
    // next check tells why.
    demo.start(QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-demo")),
               {QStringLiteral("--log"), log.path});
    QVERIFY2(demo.waitForStarted(generousMs), qPrintable(demo.errorString()));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));

    QTRY_VERIFY_WITH_TIMEOUT(window.view()->shownTo() > 0, generousMs);
    // One record shown could come from a single read. Growth beyond this mark proves that the
    // window goes on reading.
    const qint64 first = window.view()->shownTo();
    QTRY_VERIFY_WITH_TIMEOUT(window.view()->shownTo() > first, generousMs);
    QVERIFY(window.note()->isHidden());
    QVERIFY(channelPixels(window.view()) > 0);

    // Waited for after the kill, so that nothing is still writing when the log object is
    // destroyed.
    demo.kill();
    QVERIFY(demo.waitForFinished(generousMs));
}

// Walks through the range box and the Follow action while the log grows. The 7200 rows are made at
// once and reach the log in parts of 5000, 1000 and 1200, so its end stands at 5000, then 6000,
// then 7200.
void TestTrendWindow::followsOrPausesAndPicksRanges()
{
    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0), Qt::UTC);
    const QList<Row> rows = stampedRows(1, 7200, start, 1000, QTimeZone::utc());
    const Log log(rows.mid(0, 5000));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    auto *follow = window.findChild<QAction *>(QStringLiteral("follow"));
    auto *range = window.findChild<QComboBox *>(QStringLiteral("range"));
    QVERIFY(follow && follow->isChecked());

    // "Last 10 minutes", picked by the keys, shows the log's end and follows it.
    range->setFocus();
    // Each Down moves the box one entry on from "All", and the new entry takes effect without the
    // list being opened.
    QTest::keyClick(range, Qt::Key_Down);
    QVERIFY(waitForPlot(view));
    QCOMPARE(range->currentText(), QStringLiteral("Last 10 minutes"));
    // 10 minutes are 10 * 60 * 1000 = 600'000 ms. The comparison is exact, so the range is
    // measured back from the end and not rounded to a record.
    QCOMPARE(view->shownToMsecs() - view->shownFromMsecs(), 600'000.0);
    QCOMPARE(view->shownTo(), qint64(5000));
    log.append(rows.mid(5000, 1000));
    QVERIFY(pollAndWait(window));
    QCOMPARE(view->shownTo(), qint64(6000));

    // Paused, the view stays where it is; End takes it to the end and follows again.
    follow->trigger();
    QVERIFY(waitForPlot(view));
    QVERIFY(!view->isFollowing());
    log.append(rows.mid(6000, 1200));
    QVERIFY(pollAndWait(window));
    // The poll did read a log that now ends at 7200, yet the paused view still ends at 6000.
    QCOMPARE(view->shownTo(), qint64(6000));
    window.findChild<QAction *>(QStringLiteral("end"))->trigger();
    QVERIFY(waitForPlot(view));
    QCOMPARE(view->shownTo(), qint64(7200));
    QVERIFY(follow->isChecked());
    // The picked width outlasts both the pause and the jump to the end.
    QCOMPARE(view->shownToMsecs() - view->shownFromMsecs(), 600'000.0);

    QTest::keyClick(range, Qt::Key_Down);
    QVERIFY(waitForPlot(view));
    QCOMPARE(view->shownToMsecs() - view->shownFromMsecs(), 3'600'000.0);
    // Home picks the first entry, "All", which must undo the narrower range and show records 1 to
    // 7200.
    QTest::keyClick(range, Qt::Key_Home);
    QVERIFY(waitForPlot(view));
    QCOMPARE(range->currentText(), QStringLiteral("All"));
    QCOMPARE(view->shownFrom(), qint64(1));
    QCOMPARE(view->shownRecords(), qint64(7200));
}

void TestTrendWindow::savesThePlotAsAnImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << QStringLiteral("trend.png");
    QTest::newRow("SVG") << QStringLiteral("trend.svg");
    QTest::newRow("printed to PDF") << QStringLiteral("trend.pdf");
}

// The ending of the name decides the way taken: PDF goes through print(), the others through
// saveImage(). The failure case at the end concerns saveImage() alone, so the PDF row returns
// before it.
void TestTrendWindow::savesThePlotAsAnImage()
{
    QFETCH(QString, name);
    const Log log(steadyRows(1, 500));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    const QString path = log.folder.filePath(name);
    QString error;
    if (name.endsWith(".pdf")) {
        // The printer that the print dialog hands over, writing a file instead of paper.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // print() gets a printer that is already set up, so no print dialog opens and the test
        // needs no hand to answer one.
        window.print(&printer);
    } else {
        QVERIFY2(window.saveImage(path, &error), qPrintable(error));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    if (name.endsWith(".pdf")) {
        QVERIFY(saved.startsWith("%PDF"));
        // The page's content is not parsed. The signature and a floor of 10'000 bytes stand for a
        // page with something drawn on it.
        QVERIFY(saved.size() > 10'000);
        return;
    }
    if (name.endsWith(".svg")) {
        QVERIFY(saved.contains("<svg"));
        // Found in the raw bytes, so the labels must be stored as text and not as outlines.
        QVERIFY(saved.contains("Sensor 8"));
    } else {
        const QImage image = QImage::fromData(saved, "PNG");
        // The PNG has one pixel for each unit of the view's size, with no scaling.
        QCOMPARE(image.size(), window.view()->size());
        QVERIFY(image.pixelColor(window.view()->chart()->plotArea().center().toPoint()).isValid());
    }

    // A folder that is not there: no file, and why.
    const QString nowhere = log.folder.filePath(QStringLiteral("missing/") + name);
    QVERIFY(!window.saveImage(nowhere, &error));
    QVERIFY2(error.contains(nowhere), qPrintable(error));
    QVERIFY(!QFileInfo::exists(nowhere));
}

void TestTrendWindow::lockedLogShowsANoteAndIsReadAgain_data()
{
    QTest::addColumn<bool>("lockedAtStart");
    QTest::newRow("while shown") << false;
    QTest::newRow("when the window opens") << true;
}

// Locks the log either after the plot was drawn or before the window exists, then releases it and
// checks that the window recovers by itself.
void TestTrendWindow::lockedLogShowsANoteAndIsReadAgain()
{
    QFETCH(bool, lockedAtStart);
    const Log log(steadyRows(1, 100));
    // A writer in rollback-journal mode, as a log left by the program is, locks out readers.
    QVERIFY(runSql(log.path, {QStringLiteral("PRAGMA journal_mode=DELETE")}));
    // Held by pointer so that the lock can be taken late and released in the middle of the test.
    // Null means that the log is still free.
    auto lock = lockedAtStart ? std::make_unique<WriteLock>(log.path) : nullptr;
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // This returns for a locked log too: the view stops loading once the attempt is over, whether
    // or not anything was read.
    QVERIFY(waitForPlot(window.view()));
    if (!lock) {
        QVERIFY(channelPixels(window.view()) > 0);
        lock = std::make_unique<WriteLock>(log.path);
        QVERIFY(pollAndWait(window));
        // What was drawn stays.
        QVERIFY(channelPixels(window.view()) > 0);
    }
    // Without a lock that is really held, the note checked next would prove nothing.
    QVERIFY(lock->isHeld());
    QVERIFY2(window.note()->isVisibleTo(&window) && window.note()->text().contains("locked"),
             qPrintable(window.note()->text()));

    // The release has to come first, since the append is itself a write and would be locked out.
    lock.reset();
    log.append(steadyRows(101, 200));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(200), generousMs);
    QVERIFY(window.note()->isHidden());
    QVERIFY(channelPixels(window.view()) > 0);
}

// Follows the list of recent logs through two windows, one after the other, and checks its order
// after each log opened: the newest comes first and no log is listed twice.
void TestTrendWindow::opensOtherLogsAndRemembersThem()
{
    QTemporaryDir settingsFolder;
    // Set before the window makes any settings object, because setPath() does not affect those
    // that exist. On Unix it keeps the test away from the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    // Runs also when a failed check returns early, so the list does not leak into tests that
    // follow in this process.
    const auto forget = qScopeGuard([] { QSettings().remove(QStringLiteral("recentLogs")); });
    const Log first(steadyRows(1, 100));
    const Log second(steadyRows(1, 300));
    const auto recentOf = [](const TrendWindow &window) {
        QStringList shown;
        for (QAction *item : window.findChild<QMenu *>(QStringLiteral("recentLogs"))->actions())
            shown << item->text();
        return shown;
    };
    {
        // The scope destroys this window before the next is made, so what the second one lists has
        // to come from the settings.
        TrendWindow window(first.path);
        QVERIFY(waitForPlot(window.view()));
        window.enableOpening();
        // The log given to the constructor counts as opened, though it was there before
        // enableOpening().
        QCOMPARE(recentOf(window), QStringList{first.path});
        window.openLog(second.path);
        QVERIFY(waitForPlot(window.view()));
        QCOMPARE(window.view()->shownTo(), qint64(300));
        QVERIFY(window.windowTitle().contains(second.path));
        QCOMPARE(recentOf(window), (QStringList{second.path, first.path}));
    }
    // Remembered for the next run; a recent log is one click away.
    TrendWindow window(second.path);
    QVERIFY(waitForPlot(window.view()));
    window.enableOpening();
    // The second log is open and heads the list, so index 1 is the first log. Opening it moves it
    // to the front instead of adding it again.
    window.findChild<QMenu *>(QStringLiteral("recentLogs"))->actions().at(1)->trigger();
    QVERIFY(waitForPlot(window.view()));
    QCOMPARE(window.view()->shownTo(), qint64(100));
    QCOMPARE(recentOf(window), (QStringList{first.path, second.path}));
}

void TestTrendWindow::exportRunsBehindAProgressBar_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("to its end") << false;
    QTest::newRow("cancelled") << true;
}

// Exports 300'000 records, enough for the timer to catch the progress bar at work, and either lets
// the export finish or cancels it.
void TestTrendWindow::exportRunsBehindAProgressBar()
{
    QFETCH(bool, cancel);
    constexpr qint64 count = 300'000;
    const Log log;
    QVERIFY(runSql(log.path, manyRows(count)));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    // waitForPlot() tells only that nothing is loading. This wait makes sure that all the records
    // are in the shown range, since that is what gets exported.
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownRecords(), count, generousMs);
    const QString target = log.folder.filePath(QStringLiteral("shown.csv"));

    // The operator names the file, sees the progress bar while the window goes on answering,
    // and presses Cancel on it or waits.
    int progressShown = 0;
    bool answered = false;
    QTimer operatorHand;
    // Dialogs are answered as in the earlier export test. The progress bar is looked up in the
    // window by name, apart from the modal widget, so a single tick can deal with both.
    connect(&operatorHand, &QTimer::timeout, &window, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == u"exportChoice") {
            QMetaObject::invokeMethod(
                modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            QMetaObject::invokeMethod(
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save),
                &QAbstractButton::click, Qt::QueuedConnection);
        }
        auto *progress = window.findChild<QProgressDialog *>(QStringLiteral("exportProgress"));
        if (progress && progress->isVisible()) {
            // Counts the ticks at which the bar was seen, not the number of bars. That this
            // handler runs at all meanwhile shows the window's event loop to be alive.
            ++progressShown;
            answered = window.view()->isVisible();
            if (cancel)
                QMetaObject::invokeMethod(progress->findChild<QPushButton *>(),
                                          &QAbstractButton::click, Qt::QueuedConnection);
        }
    });
    operatorHand.start(20);
    QAction *exportCsv = nullptr;
    for (QAction *action : window.menuBar()->findChildren<QAction *>())
        exportCsv = action->text() == u"&Export CSV..." ? action : exportCsv;
    exportCsv->trigger();
    // The window's thread is back at once, the export still under way on its own.
    QVERIFY(!exportCsv->isEnabled());
    // The dialog object exists as soon as trigger() returns, though it may not be visible yet.
    QVERIFY(window.findChild<QProgressDialog *>(QStringLiteral("exportProgress")));
    QTRY_VERIFY_WITH_TIMEOUT(exportCsv->isEnabled(), generousMs);
    operatorHand.stop();

    QVERIFY(progressShown > 0);
    QVERIFY(answered);
    // The dialog must be gone by the time the action is enabled, so that the next export does not
    // find the old one.
    QVERIFY(!window.findChild<QProgressDialog *>(QStringLiteral("exportProgress")));
    if (cancel) {
        // Nothing of it is left: neither the target nor a file on the way to it.
        QCOMPARE(QDir(log.folder.path()).entryList({QStringLiteral("shown.csv*")}, QDir::Files),
                 QStringList());
    } else {
        QCOMPARE(csvRows(target).size(), 1 + count);
    }
}

// The class is declared in a source file, so the moc output has to be included below. Without it
// the Q_OBJECT parts would not link.
QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
