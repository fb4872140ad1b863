#include "windows/dashboardwindow.h"

#include "acquisition/channelreadings.h"
#include "acquisition/seriallink.h"
#include "logging/logfile.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/ptypair.h"
#include "tests/support/readerwait.h"
#include "tests/support/writelock.h"
#include "windows/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int twipsPerPixel = 15;
const QColor teal(0, 64, 64);

QString captionOf(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    if (const auto *textBox = qobject_cast<const QLineEdit *>(control))
        return textBox->text();
    return {};
}

QString channelName(const char *control, Channel channel)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(channel.index());
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

// The dashboard window over a real session: a log file in a temporary folder and port 1 on a
// pseudo-terminal. Every message box is answered by the test.
class TestDashboardWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldBeFixedSizeWithItsCaption();
    void shouldPlaceEveryControl_data();
    void shouldPlaceEveryControl();
    void shouldShowTopmostControlWhereControlsOverlap_data();
    void shouldShowTopmostControlWhereControlsOverlap();
    void shouldPaintTealBehindWhiteCaptions();
    void shouldShowOnlySensor3WhereItCoversFrame5();
    void shouldFocusGridAtFirstShowAndWhenWindowIsFocused();
    void shouldTabInWindowsOrderPassingOverDisabledStart_data();
    void shouldTabInWindowsOrderPassingOverDisabledStart();
    void shouldShowReadingsAndRecordCountOfSession();
    void shouldCountTheRecordsOfTheLogFromTheLoad();
    void shouldPaintReadingsAtAReadersPace();
    void shouldShowAReadingAfterAQuietSpellWithoutWaitingForThePace();
    void shouldShowLatestReadingAtOnceOnStop();
    void shouldLeaveALabelWhoseTextStaysUntouched();
    void shouldRepaintNoUnitPictureForANewReading();
    void shouldTickWorkingChannelsInSession();
    void shouldEnableStartOnlyWhileStopped();
    void shouldShowWhatStartWaitsForWhileTheLogIsLocked();
    void shouldShowWhatTheDeleteWaitsForWhileTheLogIsLocked();
    void shouldAskWithBoxOfEachCommand_data();
    void shouldAskWithBoxOfEachCommand();
    void shouldExitOnlyWhenAnsweredYes_data();
    void shouldExitOnlyWhenAnsweredYes();
    void shouldDeleteAllRecordsOnlyWhenAnsweredYes_data();
    void shouldDeleteAllRecordsOnlyWhenAnsweredYes();
    void shouldAskForAboutWindow();
    void shouldUnloadSessionWhenClosed_data();
    void shouldUnloadSessionWhenClosed();
    void shouldLetAReadingDueForItsFrameGoWhenClosed();
    void shouldFollowALoggerBesideItAsAViewerAndChangeNothing();

private:
    template <typename Control = QWidget> Control *control(const QString &name) const
    {
        return form_->findChild<Control *>(name);
    }
    void send(const QByteArray &bytes) { QVERIFY(pty_->write(bytes)); }
    int storedRecords() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<DashboardWindow> form_;
    QString logPath_;
    QList<Messages::Request> asked_;
    int answer_ = Messages::No;
};

void TestDashboardWindow::init()
{
    asked_.clear();
    answer_ = Messages::No;
    Messages::setHandler([this](const Messages::Request &request) {
        asked_ << request;
        return answer_;
    });

    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    logPath_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), logPath_});
    QVERIFY(loadDashboard(*session_));

    form_ = std::make_unique<DashboardWindow>(*session_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestDashboardWindow::cleanup()
{
    form_.reset();
    session_.reset();
    pty_.reset();
    dir_.reset();
    Messages::setHandler({});
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList());
}

int TestDashboardWindow::storedRecords() const
{
    const QString connection = QStringLiteral("count");
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(logPath_);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(connection);
    return count;
}

void TestDashboardWindow::shouldBeFixedSizeWithItsCaption()
{
    QCOMPARE(form_->windowTitle(),
             QStringLiteral(" Data Acqusition cum logging system ... Ver 0.01"));
    QCOMPARE(form_->size(), QSize(13575, 9795) / twipsPerPixel);
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY(!form_->windowIcon().isNull());
}

void TestDashboardWindow::shouldPlaceEveryControl_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qreal>("points"); // 0: the control has no font of the window's
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("unitPicture");

    const QString window = QStringLiteral("Form1");
    const auto row = [](const char *name, const QString &in, QRect twips, const QString &caption,
                        qreal points, bool bold, bool italic, bool shown = true) {
        QTest::newRow(name) << in << twips << caption << points << bold << italic << shown << false;
    };
    const auto picture = [](const char *name, const QString &in, QRect twips) {
        QTest::newRow(name) << in << twips << QString() << 0.0 << false << false << true << true;
    };
    // The reading labels start empty at each load.
    const auto reading = [](Channel channel, const QString &in, QRect twips, qreal points) {
        QTest::newRow(qPrintable(channelName("Label2", channel)))
            << in << twips << QString() << points << true << true << true << false;
    };
    const auto sensorBox = [](const char *name, const QString &in, QRect twips,
                              const QString &caption) {
        QTest::newRow(name) << in << twips << caption << 15.75 << false << true << true << false;
    };

    row("Label1", window, {0, 0, 13215, 1095}, " Data Acquisition and Logging System ", 36, true,
        false);
    row("fg", window, {120, 1200, 6855, 5415}, "", 0, false, false);
    row("Label12", window, {240, 6720, 2415, 495}, "Total Records -", 15.75, true, true);
    // The records in the log, none here.
    row("Label13", window, {2520, 6720, 2415, 495}, "0", 15.75, true, true);
    row("start", window, {240, 7440, 1575, 495}, "Start", 15.75, true, true);
    row("Command4", window, {240, 8040, 1575, 495}, "Stop", 15.75, true, true);
    row("Command2", window, {240, 8640, 1575, 465}, "About", 18, true, true);
    row("Command1", window, {240, 9240, 1575, 480}, "EXIT", 18, true, false);
    row("Frame11", window, {2520, 7200, 4575, 2415}, "Select Working Channels", 15.75, true, true);
    const QString frame11 = QStringLiteral("Frame11");
    row("Check1_1", frame11, {120, 360, 2055, 390}, "Channel1", 15.75, true, true);
    row("Check1_2", frame11, {120, 840, 2055, 390}, "Channel2", 15.75, true, true);
    row("Check1_3", frame11, {120, 1320, 2055, 390}, "Channel3", 15.75, true, true);
    row("Check1_4", frame11, {120, 1800, 2055, 390}, "Channel4", 15.75, true, true);
    row("Check1_5", frame11, {2400, 360, 2055, 390}, "Channel5", 15.75, true, true);
    row("Check1_6", frame11, {2400, 840, 2055, 390}, "Channel6", 15.75, true, true);
    row("Check1_7", frame11, {2400, 1320, 2055, 390}, "Channel7", 15.75, true, true);
    row("Check1_0", frame11, {2400, 1800, 2055, 390}, "Channel8", 15.75, true, true);
    row("Command3", window, {7440, 8760, 2415, 825}, "Delete All Records", 15.75, true, false);
    row("Data1", window, {9960, 8760, 1065, 615}, "", 0, false, false, false);
    row("Frame1", window, {7440, 960, 6015, 7695}, "Channel Values", 20.25, true, false);
    const QString frame1 = QStringLiteral("Frame1");
    sensorBox("Frame3", frame1, {240, 600, 2295, 1455}, "Sensor 1");
    reading(Channel::ofScreenNumber(1), "Frame3", {360, 480, 1095, 855}, 21.75);
    picture("Image2", "Frame3", {1440, 600, 630, 480});
    sensorBox("Frame2", frame1, {3000, 5640, 2415, 1575}, "Sensor 8");
    reading(Channel::ofScreenNumber(8), "Frame2", {240, 480, 1095, 855}, 21.75);
    picture("Image1", "Frame2", {1320, 600, 630, 480});
    sensorBox("Frame4", window, {10440, 1560, 2415, 1455}, "Sensor 2");
    reading(Channel::ofScreenNumber(2), "Frame4", {240, 480, 1215, 855}, 20.25);
    picture("Image3", "Frame4", {1440, 600, 630, 480});
    sensorBox("Frame5", window, {7680, 3120, 2295, 1575}, "Sensor 4");
    sensorBox("Frame10", "Frame5", {0, 0, 2295, 1575}, "Sensor 3");
    reading(Channel::ofScreenNumber(3), "Frame10", {240, 480, 1095, 855}, 21.75);
    picture("Image4", "Frame10", {1320, 600, 630, 480});
    row("Label3", "Frame5", {240, 480, 1095, 855}, "", 21.75, true, true);
    sensorBox("Frame6", window, {10440, 3120, 2415, 1575}, "Sensor 4");
    reading(Channel::ofScreenNumber(4), "Frame6", {240, 480, 1215, 855}, 21.75);
    picture("Image6", "Frame6", {1440, 720, 630, 480});
    sensorBox("Frame7", window, {7680, 4920, 2295, 1575}, "Sensor 5");
    reading(Channel::ofScreenNumber(5), "Frame7", {240, 480, 1215, 855}, 20.25);
    picture("Image5", "Frame7", {1320, 600, 630, 480});
    sensorBox("Frame8", window, {10440, 4920, 2415, 1575}, "Sensor 6");
    reading(Channel::ofScreenNumber(6), "Frame8", {240, 480, 1095, 735}, 20.25);
    picture("Image8", "Frame8", {1440, 600, 630, 480});
    sensorBox("Frame9", window, {7680, 6600, 2295, 1575}, "Sensor 7");
    reading(Channel::ofScreenNumber(7), "Frame9", {240, 480, 1095, 735}, 20.25);
    picture("Image7", "Frame9", {1320, 600, 630, 480});
    row("Label4", window, {10320, 1920, 1695, 855}, "", 21.75, true, true);
    row("Text1", window, {12720, 8760, 615, 735}, "", 15.75, true, true, false);
    row("Text2", window, {12000, 8760, 495, 510}, "Text2", 15.75, true, true, false);
}

void TestDashboardWindow::shouldPlaceEveryControl()
{
    QFETCH(QString, in);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, shown);
    QFETCH(bool, unitPicture);

    const QWidget *found = control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(found);
    QCOMPARE(found->parentWidget()->objectName(), in);
    QCOMPARE(found->geometry(),
             QRect(twips.topLeft() / twipsPerPixel, twips.size() / twipsPerPixel));
    QCOMPARE(captionOf(found), caption);
    if (points > 0) {
        QCOMPARE(found->font().pointSizeF(), points);
        QCOMPARE(found->font().bold(), bold);
        QCOMPARE(found->font().italic(), italic);
        QCOMPARE(found->font().families().value(0), QStringLiteral("Arial"));
    }
    QCOMPARE(!found->isHidden(), shown);
    if (unitPicture) // at its natural size, which fills its place
        QCOMPARE(qobject_cast<const QLabel *>(found)->pixmap().size(), found->size());
}

void TestDashboardWindow::shouldShowTopmostControlWhereControlsOverlap_data()
{
    QTest::addColumn<QString>("beneath");
    QTest::addColumn<QString>("topmost");

    const struct {
        const char *tag;
        const char *beneath;
        const char *topmost;
    } overlaps[] = {
        {"Label4 beneath Sensor 2", "Label4", "Frame4"},
        {"Frame5 covered by Sensor 3", "Frame5", "Frame10"},
        {"Label3 covered by Sensor 3", "Label3", "Frame10"},
        // The six boxes placed directly on the window lie above "Channel Values".
        {"Sensor 2 above Frame1", "Frame4", "Frame4"},
        {"Sensor 3 above Frame1", "Frame5", "Frame5"},
        {"Sensor 4 above Frame1", "Frame6", "Frame6"},
        {"Sensor 5 above Frame1", "Frame7", "Frame7"},
        {"Sensor 6 above Frame1", "Frame8", "Frame8"},
        {"Sensor 7 above Frame1", "Frame9", "Frame9"},
    };
    for (const auto &overlap : overlaps)
        QTest::newRow(overlap.tag)
            << QString::fromLatin1(overlap.beneath) << QString::fromLatin1(overlap.topmost);
}

void TestDashboardWindow::shouldShowTopmostControlWhereControlsOverlap()
{
    QFETCH(QString, beneath);
    QFETCH(QString, topmost);

    const QWidget *under = control(beneath);
    const QWidget *above = control(topmost);
    QVERIFY(under && above);
    // Every corner and the centre of the area they share, so that a frame's caption is
    // covered as well as its middle.
    const auto inWindow = [this](const QWidget *control) {
        return QRect(control->mapTo(form_.get(), QPoint(0, 0)), control->size());
    };
    const QRect shared = inWindow(under).intersected(inWindow(above)).adjusted(1, 1, -1, -1);
    QVERIFY(!shared.isEmpty());
    for (const QPoint point : {shared.topLeft(), shared.topRight(), shared.center(),
                               shared.bottomLeft(), shared.bottomRight()}) {
        const QWidget *seen = form_->childAt(point);
        QVERIFY(seen);
        QVERIFY2(seen == above || above->isAncestorOf(seen), qPrintable(seen->objectName()));
    }
}

void TestDashboardWindow::shouldPaintTealBehindWhiteCaptions()
{
    const QImage shot = form_->grab().toImage();
    // Between the grid and "Channel Values", and where "Sensor 3" covers the caption beneath.
    QCOMPARE(shot.pixelColor(480, 300), teal);
    const QWidget *sensor3 = control("Frame10");
    QCOMPARE(shot.pixelColor(sensor3->mapTo(form_.get(), QPoint(140, 5))), teal);

    const QList<QWidget *> inked = form_->findChildren<QWidget *>();
    for (const QWidget *ink : inked) {
        if (qobject_cast<const QPushButton *>(ink)) {
            QCOMPARE(ink->palette().color(QPalette::Button), QColor(Qt::white));
        } else if (qobject_cast<const QLabel *>(ink) || qobject_cast<const QGroupBox *>(ink) ||
                   qobject_cast<const QCheckBox *>(ink)) {
            const QColor expected = ink->objectName() == QLatin1String("Frame1")
                                        ? QColor(224, 224, 224)
                                        : QColor(Qt::white);
            QVERIFY2(ink->palette().color(QPalette::WindowText) == expected,
                     qPrintable(ink->objectName()));
        }
    }
}

void TestDashboardWindow::shouldShowOnlySensor3WhereItCoversFrame5()
{
    QWidget *sensor3 = control("Frame10");
    const QRect place(sensor3->mapTo(form_.get(), QPoint(0, 0)), sensor3->size());
    const QImage seen = form_->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(seen, sensor3->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestDashboardWindow::shouldFocusGridAtFirstShowAndWhenWindowIsFocused()
{
    QCOMPARE(QApplication::focusWidget(), control("fg"));
    // The main window focuses the dashboard as a whole when it opens it.
    control("Command1")->setFocus();
    form_->setFocus();
    QCOMPARE(QApplication::focusWidget(), control("fg"));
}

void TestDashboardWindow::shouldTabInWindowsOrderPassingOverDisabledStart_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QStringList>("order");

    const QStringList buttons{"fg", "Command1", "Command2", "Command3"};
    const QStringList checks{"Check1_1", "Check1_2", "Check1_3", "Check1_4",
                             "Check1_5", "Check1_6", "Check1_7", "Check1_0"};
    QTest::newRow("receiving") << false << buttons + QStringList{"Command4"} + checks;
    QTest::newRow("stopped") << true << buttons + QStringList{"start", "Command4"} + checks;
}

void TestDashboardWindow::shouldTabInWindowsOrderPassingOverDisabledStart()
{
    QFETCH(bool, stopped);
    QFETCH(QStringList, order);

    if (stopped)
        control<QPushButton>("Command4")->click();
    // The window's own tab stops, as Tab walks them; inside the grid Tab may move between cells.
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        visited << QApplication::focusWidget()->objectName();
        QWidget *next = QApplication::focusWidget()->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled())
            next = next->nextInFocusChain();
        next->setFocus(Qt::TabFocusReason);
    }
    QCOMPARE(visited, order);
    // And round again to the grid.
    QCOMPARE(QApplication::focusWidget(), control("fg"));
}

void TestDashboardWindow::shouldShowReadingsAndRecordCountOfSession()
{
    QCOMPARE(control<QLabel>("Label13")->text(), QStringLiteral("0"));
    ChannelReadings *readings = session_->readings();
    for (Channel channel : Channel::all())
        readings->setReadingText(channel, QString::number(100 + channel.index()));
    send("1"); // a selector: one record, the readings unchanged

    QTRY_COMPARE(control<QLabel>("Label13")->text(), QStringLiteral("1"));
    for (Channel channel : Channel::all())
        QCOMPARE(control<QLabel>(channelName("Label2", channel))->text(),
                 QString::number(100 + channel.index()));
}

void TestDashboardWindow::shouldCountTheRecordsOfTheLogFromTheLoad()
{
    // The dashboard opened again over a log of 100,000 records.
    form_.reset();
    session_->unload();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(logPath_);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000))"
            R"( INSERT INTO daq ("Serial", "Date/Time") SELECT i, '2026-03-14 15:09:26.535')"
            R"( FROM n)")));
    }
    QSqlDatabase::removeDatabase("fill");
    QVERIFY(loadDashboard(*session_));
    form_ = std::make_unique<DashboardWindow>(*session_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));

    QCOMPARE(control<QLabel>("Label13")->text(), QStringLiteral("100000"));
    send("1");
    QTRY_COMPARE(control<QLabel>("Label13")->text(), QStringLiteral("100001"));
    QCOMPARE(storedRecords(), 100001);
}

void TestDashboardWindow::shouldPaintReadingsAtAReadersPace()
{
    // Values as fast as the window takes them, each in an event of its own, as a busy line
    // delivers them: the label shows the latest, without a paint for every one.
    auto *reading = control<QLabel>("Label2_1");
    PaintCounter counter;
    reading->installEventFilter(&counter);
    ChannelReadings *readings = session_->readings();
    readings->setWorking(Channel::ofScreenNumber(1), true);
    constexpr int values = 500;
    for (int i = 1; i <= values; ++i) {
        readings->showValue(Channel::ofScreenNumber(1), uchar(i % 250 + 1));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(reading->text(), QString::number(values % 250 + 1));
    QVERIFY2(counter.paints > 0 && counter.paints < values / 10,
             qPrintable(QString::number(counter.paints)));
}

void TestDashboardWindow::shouldShowAReadingAfterAQuietSpellWithoutWaitingForThePace()
{
    // The port is read at the labels' pace: a read's values are due on screen at once, and
    // those of one read (here three events of one turn) show together, the last of them.
    ChannelReadings *readings = session_->readings();
    readings->setWorking(Channel::ofScreenNumber(1), true);
    auto *reading = control<QLabel>("Label2_1");
    for (const uchar last : {uchar(10), uchar(20)}) {
        QTest::qWait(150); // longer than the pace since the last paint
        readings->showValue(Channel::ofScreenNumber(1), last - 2);
        readings->showValue(Channel::ofScreenNumber(1), last - 1);
        readings->showValue(Channel::ofScreenNumber(1), last);
        // A few turns of the event loop, far less than the pace.
        for (int turn = 0; turn < 3 && reading->text() != QString::number(last); ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(reading->text(), QString::number(last));
    }
}

void TestDashboardWindow::shouldShowLatestReadingAtOnceOnStop()
{
    // A value taken just before Stop, its label not set yet.
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    session_->readings()->showValue(Channel::ofScreenNumber(1), 42);
    control<QPushButton>("Command4")->click();
    // Stop repaints the dashboard with what it has received, not what it showed last.
    QCOMPARE(control<QLabel>("Label2_1")->text(), QStringLiteral("42"));
}

void TestDashboardWindow::shouldLeaveALabelWhoseTextStaysUntouched()
{
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    ChannelReadings *readings = session_->readings();
    readings->setWorking(Channel::ofScreenNumber(1), true);
    readings->setWorking(Channel::ofScreenNumber(2), true);
    readings->showValue(Channel::ofScreenNumber(2), 7);
    auto *changing = control<QLabel>("Label2_1");
    auto *staying = control<QLabel>("Label2_2");
    QTRY_COMPARE(staying->text(), QStringLiteral("7"));
    QTest::qWait(50); // its paint is over
    PaintCounter changingPaints;
    changing->installEventFilter(&changingPaints);
    PaintCounter stayingPaints;
    staying->installEventFilter(&stayingPaints);
    PaintCounter countPaints;
    control<QLabel>("Label13")->installEventFilter(&countPaints);

    // Channel 2 gets its own value again, channel 1 new ones; nothing is logged.
    for (int value = 1; value <= 5; ++value) {
        readings->showValue(Channel::ofScreenNumber(1), uchar(value));
        readings->showValue(Channel::ofScreenNumber(2), 7);
        QTRY_COMPARE(changing->text(), QString::number(value));
    }
    QTRY_VERIFY(changingPaints.paints > 0);
    QCOMPARE(stayingPaints.paints, 0);
    QCOMPARE(countPaints.paints, 0);
}

void TestDashboardWindow::shouldRepaintNoUnitPictureForANewReading()
{
    // Five of the reading labels lie beneath their unit pictures along an edge (nine pixels of
    // Sensor 3 and Sensor 5): new readings repaint the labels alone, and the pictures still
    // show whole above them.
    QTest::qWait(50); // the first paint is over
    PaintCounter readingPaints;
    PaintCounter picturePaints;
    const QList<QLabel *> labels = form_->findChildren<QLabel *>();
    QList<const QLabel *> pictures;
    for (QLabel *label : labels) {
        if (label->objectName().startsWith(QLatin1String("Image"))) {
            label->installEventFilter(&picturePaints);
            pictures << label;
        } else if (label->objectName().startsWith(QLatin1String("Label2_"))) {
            label->installEventFilter(&readingPaints);
        }
    }
    QCOMPARE(pictures.size(), 8);
    ChannelReadings *readings = session_->readings();
    for (Channel channel : Channel::all())
        readings->setWorking(channel, true);
    for (const uchar value : {uchar(188), uchar(255)}) {
        for (Channel channel : Channel::all())
            readings->showValue(channel, value);
        QTRY_COMPARE(control<QLabel>("Label2_5")->text(), QString::number(value));
    }
    QTRY_VERIFY(readingPaints.paints >= 2 * 8);
    QCOMPARE(picturePaints.paints, 0);

    const QImage shot = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QLabel *picture : pictures) {
        const QRect place(picture->mapTo(form_.get(), QPoint(0, 0)), picture->size());
        QCOMPARE(shot.copy(place), picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TestDashboardWindow::shouldTickWorkingChannelsInSession()
{
    for (Channel channel : Channel::all())
        QVERIFY(!control<QCheckBox>(channelName("Check1", channel))->isChecked());

    ChannelReadings *readings = session_->readings();
    auto *channel8 = control<QCheckBox>("Check1_0");
    channel8->click();
    QVERIFY(readings->isWorking(Channel::ofScreenNumber(8)));
    for (Channel channel : Channel::all())
        QCOMPARE(readings->isWorking(channel), channel == Channel::ofScreenNumber(8));

    // A value before any selector goes to the channel labelled 8, now ticked.
    send(QByteArray("\xC8"));
    QTRY_COMPARE(control<QLabel>("Label2_0")->text(), QStringLiteral("200"));

    readings->setWorking(Channel::ofScreenNumber(8), false);
    QVERIFY(!channel8->isChecked());
}

void TestDashboardWindow::shouldEnableStartOnlyWhileStopped()
{
    auto *start = control<QPushButton>("start");
    QVERIFY(!start->isEnabled());

    control<QPushButton>("Command4")->click();
    QVERIFY(!session_->reception().link()->isOpen());
    QVERIFY(start->isEnabled());

    start->click();
    QVERIFY(session_->reception().link()->isOpen());
    QVERIFY(!start->isEnabled());
}

void TestDashboardWindow::shouldShowWhatStartWaitsForWhileTheLogIsLocked()
{
    auto *start = control<QPushButton>("start");
    send("1");
    QTRY_COMPARE(storedRecords(), 1);
    QPointer<QMessageBox> progress;
    QSignalSpy errors(session_.get(), &DashboardSession::errorOccurred);
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        send("2");
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 30000); // the save failed
        QVERIFY(start->isEnabled());
        // Start has the kept record saved first; the click returns while the writer waits.
        start->click();
        QVERIFY(session_->recording().isStartWaiting());
        QTRY_VERIFY((progress = form_->findChild<QMessageBox *>(QStringLiteral("progress"))) &&
                    progress->isVisible());
        QVERIFY2(progress->text().startsWith(QStringLiteral("Saving 1 record...")),
                 qPrintable(progress->text()));
    }
    // The lock gone within the busy timeout, the record is saved and reception goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!session_->recording().isStartWaiting(), 30000);
    QVERIFY(session_->reception().link()->isOpen());
    QVERIFY(!start->isEnabled());
    QTRY_VERIFY(progress.isNull());
    QCOMPARE(storedRecords(), 2);
    QCOMPARE(errors.size(), 1);
}

void TestDashboardWindow::shouldShowWhatTheDeleteWaitsForWhileTheLogIsLocked()
{
    send(QByteArray("1\x2A"));
    QTRY_COMPARE(storedRecords(), 2);
    answer_ = Messages::Yes;
    QPointer<QMessageBox> progress;
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        control<QPushButton>("Command3")->click();
        // The click returns while the writer waits for the lock, and a moment passes before
        // the operator is told.
        QVERIFY(session_->recording().isDeleting());
        QVERIFY(!form_->findChild<QMessageBox *>(QStringLiteral("progress")));
        send(QByteArray("2\x2B"));
        QTRY_VERIFY((progress = form_->findChild<QMessageBox *>(QStringLiteral("progress"))) &&
                    progress->isVisible());
        QVERIFY2(progress->text().startsWith(QStringLiteral("Deleting the records...")),
                 qPrintable(progress->text()));
        // Received meanwhile, and shown in the grid once the delete has run.
        QTRY_COMPARE(session_->recording().receivedCount(), 4);
        QCOMPARE(session_->records()->count(), 2);
    }
    // The lock gone within the busy timeout: the log holds the records received after the
    // answer alone, numbered from 1.
    QTRY_VERIFY_WITH_TIMEOUT(!session_->recording().isDeleting(), 30000);
    QTRY_VERIFY(progress.isNull());
    QTRY_COMPARE(storedRecords(), 2);
    QTRY_COMPARE(session_->records()->count(), 2);
    QCOMPARE(readText(*session_->records(), 0, 0), QStringLiteral("1"));
    QCOMPARE(readText(*session_->records(), 1, 0), QStringLiteral("2"));
    QTRY_COMPARE(control<QLabel>("Label13")->text(), QStringLiteral("2"));
}

void TestDashboardWindow::shouldAskWithBoxOfEachCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("style");

    // Yes and No, the critical icon; the delete box defaults to No.
    QTest::newRow("EXIT") << "Command1"
                          << "Do u really want to quit ???"
                          << "Confirmation box" << 788;
    QTest::newRow("Delete All Records")
        << "Command3"
        << "U will lose all previous records..Do u want to continue??"
        << "Confirmation Box" << 276;
}

void TestDashboardWindow::shouldAskWithBoxOfEachCommand()
{
    QFETCH(QString, button);
    QFETCH(QString, prompt);
    QFETCH(QString, title);
    QFETCH(int, style);

    control<QPushButton>(button)->click();
    QCOMPARE(asked_.size(), 1);
    QCOMPARE(asked_[0].prompt, prompt);
    QCOMPARE(asked_[0].title, title);
    QCOMPARE(asked_[0].style, style);
}

void TestDashboardWindow::shouldExitOnlyWhenAnsweredYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("exits");

    QTest::newRow("Yes") << int(Messages::Yes) << 1;
    QTest::newRow("No") << int(Messages::No) << 0;
}

void TestDashboardWindow::shouldExitOnlyWhenAnsweredYes()
{
    QFETCH(int, answer);
    QFETCH(int, exits);

    QSignalSpy exitSpy(form_.get(), &DashboardWindow::exitConfirmed);
    answer_ = answer;
    control<QPushButton>("Command1")->click();
    QCOMPARE(exitSpy.size(), exits);

    // The window itself never closes the port: the owner ends the program on Yes.
    QVERIFY(form_->isVisible());
    QVERIFY(session_->reception().link()->isOpen());
    control<QCheckBox>("Check1_1")->click();
    send(QByteArray("1\x2A"));
    QTRY_COMPARE(control<QLabel>("Label2_1")->text(), QStringLiteral("42"));
}

void TestDashboardWindow::shouldDeleteAllRecordsOnlyWhenAnsweredYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("logLocked");
    QTest::addColumn<int>("recordsShownAfter");
    QTest::addColumn<int>("recordsAfter");
    QTest::addColumn<bool>("startingWidths"); // else the width the operator dragged stays

    QTest::newRow("Yes") << int(Messages::Yes) << false << 0 << 0 << true;
    QTest::newRow("No") << int(Messages::No) << false << 2 << 2 << false;
    QTest::newRow("Yes, another program holding the log")
        << int(Messages::Yes) << true << 2 << 2 << false;
}

void TestDashboardWindow::shouldDeleteAllRecordsOnlyWhenAnsweredYes()
{
    QFETCH(int, answer);
    QFETCH(bool, logLocked);
    QFETCH(int, recordsShownAfter);
    QFETCH(int, recordsAfter);
    QFETCH(bool, startingWidths);

    send(QByteArray("1\x2A"));
    QTRY_COMPARE(session_->records()->count(), 2);
    QCOMPARE(storedRecords(), 2);

    // The operator drags the edge after "Date/Time" 40 pixels on.
    auto *grid = control<QTableView>("fg");
    const QImage headerBefore = grid->horizontalHeader()->grab().toImage();
    QWidget &header = *grid->horizontalHeader()->viewport();
    const QPoint edge(grid->horizontalHeader()->sectionViewportPosition(2) - 1,
                      header.height() / 2);
    QTest::mousePress(&header, Qt::LeftButton, {}, edge);
    QTest::mouseMove(&header, edge + QPoint(20, 0));
    QTest::mouseMove(&header, edge + QPoint(40, 0));
    QTest::mouseRelease(&header, Qt::LeftButton, {}, edge + QPoint(40, 0));
    QCOMPARE(grid->columnWidth(1), 207);

    answer_ = answer;
    {
        std::unique_ptr<WriteLock> lock;
        if (logLocked) {
            lock = std::make_unique<WriteLock>(logPath_);
            QVERIFY(lock->isHeld());
        }
        control<QPushButton>("Command3")->click();
        // The delete runs on the writer's thread, waiting out the busy timeout when locked.
        QTRY_VERIFY_WITH_TIMEOUT(!session_->recording().isDeleting(), 30000);
    }
    QCOMPARE(session_->records()->count(), recordsShownAfter);
    QCOMPARE(storedRecords(), recordsAfter);
    QVERIFY(session_->reception().link()->isOpen());

    // "Date/Time" is 2500 twips wide again after the reset, else as dragged; the line after
    // it is painted there.
    const int width = startingWidths ? 167 : 207;
    QCOMPARE(grid->columnWidth(1), width);
    const QPoint lineAfter(grid->columnViewportPosition(1) + width - 1, grid->rowHeight(0) / 2);
    QTRY_COMPARE(grid->viewport()->grab().toImage().pixelColor(lineAfter), QColor(192, 192, 192));

    // The header row keeps the column names, painted as before at the starting widths.
    for (int column = 0; column < LogFile::fieldNames().size(); ++column)
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal), LogFile::fieldNames()[column]);
    if (startingWidths)
        QCOMPARE(grid->horizontalHeader()->grab().toImage(), headerBefore);
}

void TestDashboardWindow::shouldAskForAboutWindow()
{
    QSignalSpy aboutSpy(form_.get(), &DashboardWindow::aboutRequested);
    control<QPushButton>("Command2")->click();
    QCOMPARE(aboutSpy.size(), 1);
    QVERIFY(asked_.isEmpty());
}

void TestDashboardWindow::shouldUnloadSessionWhenClosed_data()
{
    QTest::addColumn<bool>("closed");

    QTest::newRow("closed") << true;
    QTest::newRow("destroyed without closing") << false;
}

void TestDashboardWindow::shouldUnloadSessionWhenClosed()
{
    QFETCH(bool, closed);

    if (closed)
        QVERIFY(form_->close());
    else
        form_.reset();
    QVERIFY(!session_->isLoaded());
}

void TestDashboardWindow::shouldLetAReadingDueForItsFrameGoWhenClosed()
{
    // A reading that arrived just before the close waits for the next frame, when the
    // readings it would be read from are gone with the unload.
    session_->readings()->setReadingText(Channel::ofScreenNumber(1), QStringLiteral("42"));
    QVERIFY(form_->close());
    QVERIFY(!session_->isLoaded());
    QTest::qWait(100);
    QVERIFY(form_->isHidden());
}

void TestDashboardWindow::shouldFollowALoggerBesideItAsAViewerAndChangeNothing()
{
    // The fixture's session logs; another, on the same log, only views it.
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    QVERIFY(pty_->write("1\x10"));
    QTRY_COMPARE(session_->recordCountText(), QStringLiteral("2"));
    PtyPair otherLine;
    DashboardOptions options{otherLine.slavePath(), logPath_};
    options.loggedBy = QStringLiteral("process 4242 (daq) on plant-pc");
    DashboardSession viewer(options);
    QVERIFY(loadDashboard(viewer));
    DashboardWindow view(viewer);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const auto control = [&view](const char *name) {
        return view.findChild<QWidget *>(QLatin1String(name));
    };
    QCOMPARE(captionOf(control("loggerNote")),
             QStringLiteral("Viewing only: process 4242 (daq) on plant-pc logs into this log."));
    QVERIFY(control("loggerNote")->isVisible());
    for (const char *name : {"start", "Command4", "Command3"})
        QVERIFY2(!control(name)->isEnabled(), name);
    QTest::mouseClick(qobject_cast<QPushButton *>(control("Command3")), Qt::LeftButton);
    QVERIFY(asked_.isEmpty());
    QTRY_COMPARE(captionOf(control("Label13")), QStringLiteral("2"));

    // What the logger stores comes in: the count, the grid, and the newest record's readings.
    QVERIFY(pty_->write("1\x2a"));
    QTRY_COMPARE(captionOf(control("Label13")), QStringLiteral("4"));
    QTRY_COMPARE(viewer.readings()->readingText(Channel::ofScreenNumber(1)), QStringLiteral("42"));
    QTRY_COMPARE(captionOf(control("Label2_1")), QStringLiteral("42"));
    QCOMPARE(readText(*viewer.records(), 3, 0), QStringLiteral("4"));
    // And the budget's prune moves the start of both.
    session_->settings().setBudget({0, 64 * 1024});
    QVERIFY(pty_->write(QByteArray(2000, '\x05')));
    QTRY_COMPARE(session_->records()->text(0, 0).isEmpty(), false);
    QTRY_VERIFY(session_->records()->text(0, 0).toInt() > 1);
    QTRY_COMPARE(viewer.records()->count(), session_->records()->count());
    QTRY_COMPARE(viewer.records()->text(0, 0), session_->records()->text(0, 0));
    QTRY_COMPARE(captionOf(control("Label13")), session_->recordCountText());

    // The viewer's end lets go of its reading only: the logger's -wal stays, and it logs on.
    viewer.end();
    QTRY_VERIFY(viewer.hasEnded());
    QCOMPARE(viewer.recording().writer().committedCount(), 0);
    QVERIFY(QFile::exists(logPath_ + QStringLiteral("-wal")));
    const QString before = session_->recordCountText();
    QVERIFY(pty_->write("\x06"));
    QTRY_VERIFY(session_->recordCountText() != before);
}

QTEST_MAIN(TestDashboardWindow)
#include "tst_dashboardwindow.moc"
