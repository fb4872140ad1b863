// The trend window's "Export CSV...": its dialog tells what the export takes, the records, the
// time range and the channels shown or of the whole log, and the CSV holds what was picked.
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "trendlog.h"
#include "waitforplot.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

// Drives the export as an operator would: it narrows the plot, triggers the menu action, answers
// the two dialogs and reads the CSV that results. The action is triggered from the test while the
// dialogs run event loops of their own, so a repeating timer plays the hand that finds the open
// dialog and presses its buttons. The texts offered by the first dialog are collected on the way
// and compared with the records, times and channels that the plot and the log hold.
class TestTrendExport : public QObject
{
    Q_OBJECT

private slots:
    void dialogTellsWhatTheExportTakes_data();
    void dialogTellsWhatTheExportTakes();
};

void TestTrendExport::dialogTellsWhatTheExportTakes_data()
{
    // The object name of the radio button to click.
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("header");
    // Records expected in the CSV, without the header.
    QTest::addColumn<int>("rows");
    // Supply is hidden, and the plot shows records 301 to 700.
    QTest::newRow("what is shown")
        << "exportShown"
        << "Serial,Date/Time,Sensor 1,Boiler (°C),Sensor3,Flow (l/min),Sensor 4,Sensor 5,"
           "Sensor 6,Sensor 7,Sensor 8"
        << 400;
    // The hidden channel comes back here with both its columns, Sensor2 and Supply (V); above,
    // both are left out.
    QTest::newRow("the whole log")
        << "exportEverything"
        << "Serial,Date/Time,Sensor 1,Boiler (°C),Sensor2,Supply (V),Sensor3,Flow (l/min),"
           "Sensor 4,Sensor 5,Sensor 6,Sensor 7,Sensor 8"
        << 1000;
}

void TestTrendExport::dialogTellsWhatTheExportTakes()
{
    QFETCH(QString, picked);
    QFETCH(QString, header);
    QFETCH(int, rows);
    const TrendLog log(1000, calibrations(500));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    QTRY_COMPARE(view->shownRecords(), qint64(1000));
    // Channels count from 0 here, so 1 is Supply.
    view->setChannelShown(1, false);
    // Records are 100 ms apart from 14:00:00.100, so 30.1 s is record 301 and 70.0 s is record
    // 700: 400 records with both ends.
    view->showStoredRange(QStringLiteral("2026-12-22 14:00:30.1"),
                          QStringLiteral("2026-12-22 14:01:10.0"));
    QVERIFY(waitForPlot(view));
    QCOMPARE(view->shownRecords(), qint64(400));

    // The operator reads the dialog, picks, and names the file.
    const QString target = log.folder.filePath(QStringLiteral("out.csv"));
    QStringList told;
    // Queued, so that the button is clicked after the timer's handler has returned and the dialog
    // does not close while the handler still works on it.
    const auto press = [](QAbstractButton *button) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    };
    QTimer hand;
    connect(&hand, &QTimer::timeout, &window, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Every tick that finds this dialog adds its texts to told, so it has to be gone by the
        // next tick or the comparison below would see them twice.
        if (modal && modal->objectName() == u"exportChoice") {
            for (auto *choice : modal->findChildren<QRadioButton *>())
                told << choice->text();
            QTest::mouseClick(modal->findChild<QRadioButton *>(picked), Qt::LeftButton);
            press(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // The object name that Qt's own file dialog gives its name field; a native dialog has
            // no such child.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            press(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save));
        }
    });
    // Started before the action is triggered, since a dialog opened by it holds up the lines after
    // trigger().
    hand.start(50);
    for (QAction *action : window.menuBar()->findChildren<QAction *>()) {
        if (action->text() == u"&Export CSV...") {
            action->trigger();
            // The export runs on while the window answers; the action is back once it has ended.
            QTRY_VERIFY(action->isEnabled());
        }
    }
    hand.stop();

    // Both choices are read whichever is picked, so the expected texts are the same for both rows.
    QCOMPARE(told,
             QStringList({"What is shown: 400 records from 2026-12-22 14:00:30.100 to 2026-12-22 "
                          "14:01:10.000; the channels Boiler (°C), Flow (l/min), Sensor 4, "
                          "Sensor 5, Sensor 6, Sensor 7, Sensor 8",
                          "The whole log: 1,000 records from 2026-12-22 14:00:00.100 to "
                          "2026-12-22 14:01:40.000; all eight channels"}));
    QFile csv(target);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.front(), header);
    // The last line ends in a line break too, so the split leaves an empty text at the end:
    // header, records and that one.
    QCOMPARE(lines.size(), 1 + rows + 1);
    // The serial shows that the export starts at the right record and not just that the count
    // fits.
    QCOMPARE(lines.at(1).section(u',', 0, 0), QString::number(picked == u"exportShown" ? 301 : 1));
}

// The window and its dialogs are widgets, which need the QApplication that this macro makes.
QTEST_MAIN(TestTrendExport)
#include "tst_trendexport.moc"
