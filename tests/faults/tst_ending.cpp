// The program's end by every way out, on a healthy disk and on the disks that make an end hard:
// every record read is in the log, or in the file the operator chose when asked, and nothing of
// the end is left behind: no -wal where it could be folded in, no lock file for the port.
#include "session/dashboardsession.h"
#include "windows/filechooser.h"
#include "windows/mainwindow.h"
#include "windows/messagebox.h"

#include "logging/logschema.h"
#include "tests/support/logprobe.h"
#include "tests/support/portlockfile.h"
#include "tests/support/ptypair.h"
#include "tests/support/smalldisk.h"
#include "tests/support/writelock.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
const char *const childWayVariable = "DAQ_TEST_END_WAY";
const char *const childDiskVariable = "DAQ_TEST_END_DISK";
const char *const childLogVariable = "DAQ_TEST_END_LOG";
const char *const childKeptVariable = "DAQ_TEST_END_KEPT";
// Records logged before the disk turns bad, and bytes sent after.
constexpr int recordsBefore = 300;
constexpr int bytesAfter = 200;
// The slow disk of these tests; the benchmark's is slower still.
constexpr int slowSyncMs = 150;
// The busy timeout of the programs these tests run: a lock they hold on the log is held to the
// end, so a short wait tells of it as surely as the program's five seconds.
constexpr int busyTimeoutMs = 500;

const QStringList signalWays = {QStringLiteral("SIGTERM"), QStringLiteral("SIGINT"),
                                QStringLiteral("SIGHUP")};
// SIGTERM while "Delete All Records" waits for its answer, in a modal box's event loop.
const QString signalDuringQuestion = QStringLiteral("SIGTERM while a question is open");

int signalOf(const QString &way)
{
    if (way == u"SIGTERM" || way == signalDuringQuestion)
        return SIGTERM;
    return way == u"SIGINT" ? SIGINT : SIGHUP;
}

QString slowSyncLibrary()
{
    return QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("libdaqslowsync.so"));
}

// A child whose every sync takes slowSyncMs longer. In a sanitizer build the preloaded
// library comes before AddressSanitizer's runtime, which the runtime refuses unless told that
// this order is meant.
void slowDownSyncs(QProcessEnvironment &environment)
{
    environment.insert(QStringLiteral("LD_PRELOAD"), slowSyncLibrary());
    environment.insert(QStringLiteral("DAQ_SLOW_SYNC_MS"), QString::number(slowSyncMs));
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + u':') +
                           QStringLiteral("verify_asan_link_order=0"));
}

// The value after `key ` on a line of the output, or -1.
qint64 reported(const QByteArray &output, const QByteArray &key)
{
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(key + ' '))
            return line.mid(key.size() + 1).toLongLong();
    }
    return -1;
}

// Sends `signal` to the program alone, while it runs: a process that has ended has no id, and
// kill(0) would signal this test's whole process group, ctest and all.
bool sendSignal(const QProcess &program, int signal)
{
    const auto pid = pid_t(program.processId());
    return program.state() == QProcess::Running && pid > 0 && ::kill(pid, signal) == 0;
}

// The last record count that the program printed: it prints the log's count at the load, then
// at each commit; 0 before any.
qint64 lastCount(const QByteArray &output)
{
    qint64 count = 0;
    for (const QByteArray &line : output.split('\n')) {
        bool isCount = false;
        const qint64 value = line.toLongLong(&isCount);
        if (isCount)
            count = value;
    }
    return count;
}

// The program on the unit's line `device`, telling its record counts.
bool startDemo(QProcess &program, const QString &device, const QString &log)
{
    program.start(QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-demo")),
                  {"--device", device, "--log", log, "--report-count", "--busy-timeout",
                   QString::number(busyTimeoutMs)});
    return program.waitForStarted(10000);
}

// Feeds the program until it has counted a first record, then a few hundred bytes more that
// are still on their way when the test goes on.
bool feedPastTheFirstCommit(PtyPair &pty, QProcess &program, QByteArray *output)
{
    while (lastCount(*output) == 0 && program.state() == QProcess::Running) {
        if (!pty.write(QByteArray(50, '1')))
            return false;
        program.waitForReadyRead(20);
        *output += program.readAllStandardOutput();
    }
    return pty.write(QByteArray(200, '1'));
}

qint64 csvRecords(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The header row and the empty text after the last line break are no records.
    return qMax(0, int(lines.size()) - 2);
}
} // namespace

class TestEnding : public QObject
{
    Q_OBJECT

private slots:
    void shouldSaveEveryRecordReadOnEveryWayOut_data();
    void shouldSaveEveryRecordReadOnEveryWayOut();
    void shouldEndTheRealProgramCleanlyOnASignal_data();
    void shouldEndOnASignalWhileTheStartUpTellsOfABusyPort();
    void shouldEndTheRealProgramCleanlyOnASignal();
    void shouldSaveEveryRecordWhenTheXServerGoesAway_data();
    void shouldSaveEveryRecordWhenTheXServerGoesAway();
};

void TestEnding::shouldSaveEveryRecordReadOnEveryWayOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("disk");
    const QStringList ways = QStringList{QStringLiteral("close box"), QStringLiteral("menu Exit"),
                                         QStringLiteral("EXIT answered Yes")} +
                             signalWays + QStringList{signalDuringQuestion};
    for (const QString &disk : {QStringLiteral("healthy"), QStringLiteral("locked"),
                                QStringLiteral("full"), QStringLiteral("slow")}) {
        for (const QString &way : ways)
            QTest::addRow("%s, %s disk", qPrintable(way), qPrintable(disk)) << way << disk;
    }
}

void TestEnding::shouldSaveEveryRecordReadOnEveryWayOut()
{
    QFETCH(QString, way);
    QFETCH(QString, disk);
    QTemporaryDir dir;
    QDir folder(dir.filePath(QStringLiteral("log")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    std::unique_ptr<SmallDisk> small;
    if (disk == u"full") {
        small = std::make_unique<SmallDisk>(folder.path());
        if (!small->isMounted())
            QSKIP(qPrintable(small->error()));
    }
    const QString log = folder.filePath(QStringLiteral("daq.mdb"));
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childWayVariable), way);
    environment.insert(QString::fromLatin1(childDiskVariable), disk);
    environment.insert(QString::fromLatin1(childLogVariable), log);
    environment.insert(QString::fromLatin1(childKeptVariable), kept);
    if (disk == u"slow") {
        slowDownSyncs(environment);
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    const qint64 childPid = child.processId();
    QByteArray output;
    while (!output.contains("ready\n") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    QVERIFY2(output.contains("ready\n"), (output + child.readAllStandardError()).constData());
    while (way == signalDuringQuestion && !output.contains("waiting for the answer\n") &&
           child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    if (signalWays.contains(way) || way == signalDuringQuestion)
        QVERIFY2(sendSignal(child, signalOf(way)), child.readAllStandardError().constData());
    QVERIFY(child.waitForFinished(120000));
    output += child.readAllStandardOutput();
    const QByteArray errors = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, (output + errors).constData());

    // Looked at before any reader: its connection would fold a -wal in as it lets go.
    const bool walLeft = QFile::exists(log + QStringLiteral("-wal"));
    const qint64 received = reported(output, "received");
    const qint64 stored = LogProbe(log).records();
    const qint64 savedElsewhere = csvRecords(kept);
    const QString figures = QStringLiteral("received %1, stored %2, saved elsewhere %3\n%4")
                                .arg(received)
                                .arg(stored)
                                .arg(savedElsewhere)
                                .arg(QString::fromLocal8Bit(output));
    QVERIFY2(received >= recordsBefore, qPrintable(figures));
    QVERIFY2(stored + savedElsewhere == received, qPrintable(figures));
    const bool asked = output.contains("asked Records not saved");
    if (disk == u"locked" || disk == u"full") {
        // The save failed during the run, so records were kept for the end: the operator was
        // asked, with their number.
        QVERIFY2(asked, qPrintable(figures));
        QVERIFY2(output.contains(QByteArray::number(received - stored) + " records received"),
                 qPrintable(figures));
    } else {
        QVERIFY2(!asked && savedElsewhere == 0, qPrintable(figures));
    }
    // A -wal is left only where the fold could not run, and then the operator was told so. A
    // lock held to the end keeps the fold from running; its holder folds the -wal in as it
    // lets go, after the program.
    const bool toldOfWal = output.contains("whole only with");
    QVERIFY2(!walLeft || toldOfWal, qPrintable(figures));
    if (disk == u"healthy" || disk == u"slow")
        QVERIFY2(!walLeft && !toldOfWal, qPrintable(figures));
    if (disk == u"locked")
        QVERIFY2(toldOfWal, qPrintable(figures));
    const QString device =
        QString::fromLatin1(output.mid(output.indexOf("port ") + 5).split('\n').first());
    QVERIFY2(!PortLockFile::isHeldBy(device, childPid), qPrintable(PortLockFile::pathOf(device)));
}

void TestEnding::shouldEndTheRealProgramCleanlyOnASignal_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("slowDisk");
    for (const bool slow : {false, true}) {
        for (const QString &way : signalWays)
            QTest::addRow("%s, %s disk", qPrintable(way), slow ? "slow" : "healthy") << way << slow;
    }
}

void TestEnding::shouldEndTheRealProgramCleanlyOnASignal()
{
    QFETCH(QString, way);
    QFETCH(bool, slowDisk);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    PtyPair pty;
    QVERIFY(pty.isValid());

    QProcess program;
    if (slowDisk) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        slowDownSyncs(environment);
        program.setProcessEnvironment(environment);
    }
    QVERIFY2(startDemo(program, pty.slavePath(), log), qPrintable(program.errorString()));
    const qint64 programPid = program.processId();
    // Records go on arriving up to the signal, from the first commit on; on the slow disk many
    // of them still wait for their commit when it comes.
    QByteArray output;
    QVERIFY(feedPastTheFirstCommit(pty, program, &output));
    QVERIFY2(sendSignal(program, signalOf(way)), program.readAllStandardError().constData());
    QVERIFY(program.waitForFinished(60000));
    output += program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());

    // The folder is looked at first: a reader's connection makes a -wal and -shm of its own.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{QStringLiteral("daq.mdb")});
    QVERIFY(!PortLockFile::isHeldBy(pty.slavePath(), programPid));
    const qint64 received = reported(output, "received");
    LogProbe reader(log);
    QCOMPARE(reader.integrity(), QStringLiteral("ok"));
    QVERIFY2(
        received > 0 && reader.records() == received,
        qPrintable(QStringLiteral("received %1, stored %2").arg(received).arg(reader.records())));
}

void TestEnding::shouldEndOnASignalWhileTheStartUpTellsOfABusyPort()
{
    // The port is another program's (this test's, by its lock file), so the start-up's load
    // ends in a message box; a shutdown's SIGTERM then must still end the program.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    PtyPair pty;
    QVERIFY(pty.isValid());
    // A lock left for this new pseudo-terminal's name by a program long gone is stale.
    QFile lock(PortLockFile::pathOf(pty.slavePath()));
    QVERIFY2(lock.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(lock.fileName()));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10) + '\n');
    lock.close();

    QProcess program;
    QVERIFY2(startDemo(program, pty.slavePath(), log), qPrintable(program.errorString()));
    // The count comes at the end of the load, the message box after it.
    QByteArray output;
    while (!output.contains('\n') && program.waitForReadyRead(60000))
        output += program.readAllStandardOutput();
    const bool signalled = sendSignal(program, SIGTERM);
    const bool ended = program.waitForFinished(60000);
    lock.remove();
    QVERIFY2(signalled, (output + program.readAllStandardError()).constData());
    QVERIFY(ended);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("daq.mdb")});
}

void TestEnding::shouldSaveEveryRecordWhenTheXServerGoesAway_data()
{
    QTest::addColumn<QString>("disk");
    for (const char *disk : {"healthy", "locked", "full"})
        QTest::newRow(disk) << QString::fromLatin1(disk);
}

void TestEnding::shouldSaveEveryRecordWhenTheXServerGoesAway()
{
    QFETCH(QString, disk);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    QTemporaryDir dir;
    const QDir folder(dir.filePath(QStringLiteral("log")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    std::unique_ptr<SmallDisk> small;
    if (disk == u"full") {
        small = std::make_unique<SmallDisk>(folder.path());
        if (!small->isMounted())
            QSKIP(qPrintable(small->error()));
    }
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(10000))
        display += server.readAllStandardOutput();
    QVERIFY2(display.contains('\n'), "Xvfb named no display");

    const QString log = folder.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    PtyPair pty;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The user's data folder, where the rescue log goes when the log's folder cannot take it.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    // An exit from under the event loop leaves every object of the program alive, which a
    // sanitizer build's leak check at exit would take for leaks.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    program.setProcessEnvironment(environment);
    QVERIFY2(startDemo(program, pty.slavePath(), log), qPrintable(program.errorString()));
    const qint64 programPid = program.processId();
    QByteArray output;
    QVERIFY(feedPastTheFirstCommit(pty, program, &output));
    // Records that the disk cannot take, read before the display goes: the bytes are read at
    // once, and a failed save stops reception with the rest left unread.
    std::unique_ptr<WriteLock> lock;
    if (disk == u"locked") {
        lock = std::make_unique<WriteLock>(log);
        QVERIFY(lock->isHeld());
    }
    if (disk == u"full")
        QVERIFY(small->fillUp(folder.filePath(QStringLiteral("filler"))));
    QVERIFY(pty.write(QByteArray(500, '1')));
    QTest::qWait(2000);
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    QVERIFY(program.waitForFinished(60000));
    output += program.readAllStandardOutput();
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    lock.reset();
    // Qt's X11 platform ends the program with exit(1) from under its event loop.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(!PortLockFile::isHeldBy(pty.slavePath(), programPid));

    // Beside the log while its folder takes it, else in the user's data folder.
    const QString rescue =
        (disk == u"full" ? dir.filePath(QStringLiteral("data/daq")) : folder.path()) +
        QStringLiteral("/daq-rescue.mdb");
    const qint64 received = reported(output, "received");
    LogProbe reader(log);
    QCOMPARE(reader.integrity(), QStringLiteral("ok"));
    QCOMPARE(reader.serialsOutOfStep(), 0);
    const qint64 stored = reader.records();
    QVERIFY(stored >= lastCount(output));
    const qint64 rescued = QFile::exists(rescue) ? LogProbe(rescue).records() : 0;
    const QString figures = QStringLiteral("received %1, stored %2, rescued %3\n%4")
                                .arg(received)
                                .arg(stored)
                                .arg(rescued)
                                .arg(errors);
    QVERIFY2(received > 0 && stored + rescued == received, qPrintable(figures));
    if (disk == u"healthy") {
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("daq.mdb")});
        QCOMPARE(rescued, 0);
        QVERIFY2(!errors.contains(QStringLiteral("rescue")), qPrintable(figures));
    } else {
        QVERIFY2(rescued > 0, qPrintable(figures));
        QVERIFY2(errors.contains(QStringLiteral("daq: %1 records that the log could not take are "
                                                "saved in the rescue log \"%2\".")
                                     .arg(QLocale(QLocale::English).toString(rescued), rescue)),
                 qPrintable(figures));
    }
}

// The child of shouldSaveEveryRecordReadOnEveryWayOut: the program's windows over its session,
// with every box answered and told on standard output: the records not saved go to the file
// the operator names, any other question is answered Yes.
static int runEndingChild()
{
    const QString way = qEnvironmentVariable(childWayVariable);
    const QString disk = qEnvironmentVariable(childDiskVariable);
    const QString log = qEnvironmentVariable(childLogVariable);
    PtyPair pty;
    DashboardOptions options{pty.slavePath(), log};
    // The small disk is nearly full from the start; the warning of a low disk has tests of
    // its own, and here would be one more box to answer before the run.
    options.lowFreeSpaceBytes = 0;
    options.busyTimeoutMs = busyTimeoutMs;
    DashboardSession session(options);
    int failures = 0;
    Messages::setHandler([&failures](const Messages::Request &request) {
        std::printf("asked %s: %s\n", qUtf8Printable(request.title),
                    qUtf8Printable(request.prompt));
        std::fflush(stdout);
        if (!request.choices.isEmpty())
            return 1; // save them to another file
        if (request.prompt.startsWith(QStringLiteral("U will lose"))) {
            // As the real box: modal over the dashboard, in an event loop of its own, until
            // the program's end ends every loop.
            std::printf("waiting for the answer\n");
            std::fflush(stdout);
            QDialog box(QApplication::focusWidget());
            box.exec();
            return int(Messages::No);
        }
        if ((request.style & 0x0F) != Messages::YesNo)
            ++failures;
        return int(Messages::Yes);
    });
    FileChooser::setHandler(
        [](const FileChooser::Request &) { return qEnvironmentVariable(childKeptVariable); });
    QObject::connect(&session, &DashboardSession::ended, [&session] {
        std::printf("received %lld\n", static_cast<long long>(session.recording().receivedCount()));
        std::fflush(stdout);
    });
    MainWindow frame(session);
    session.programEnd().watchSignals();
    frame.startUp();
    if (!QTest::qWaitFor([&] { return session.isLoaded(); }, 60000))
        return 7;
    std::printf("port %s\n", qUtf8Printable(pty.slavePath()));

    pty.write(QByteArray(recordsBefore, '1'));
    if (!QTest::qWaitFor([&] { return session.recordCountText().toInt() == recordsBefore; },
                         60000))
        return 3;
    std::unique_ptr<WriteLock> lock;
    if (disk == u"locked")
        lock = std::make_unique<WriteLock>(log);
    const QString folder = QFileInfo(log).absolutePath();
    if (disk == u"full" && !SmallDisk::fillUp(folder, folder + QStringLiteral("/filler")))
        return 5;
    pty.write(QByteArray(bytesAfter, '1'));
    const bool failing = disk == u"locked" || disk == u"full";
    // On a bad disk reception stops at the failed save, with the bytes after it unread.
    if (!QTest::qWaitFor(
            [&] {
                return failing ? failures > 0
                               : session.recording().receivedCount() == recordsBefore + bytesAfter;
            },
            60000))
        return 6;
    std::printf("ready\n");
    std::fflush(stdout);

    if (way == u"close box")
        QTimer::singleShot(0, &frame, [&frame] { frame.windowHandle()->close(); });
    else if (way == u"menu Exit")
        QTimer::singleShot(0, &frame, [&frame] {
            frame.findChild<QAction *>(QStringLiteral("mnu_exit"))->trigger();
        });
    else if (way == signalDuringQuestion)
        QTimer::singleShot(0, &frame, [&frame] {
            frame.findChild<QAbstractButton *>(QStringLiteral("Command3"))->click();
        });
    else if (way == u"EXIT answered Yes")
        QTimer::singleShot(0, &frame, [&frame] {
            frame.findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
        });
    return QApplication::exec();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childWayVariable))
        return runEndingChild();
    TestEnding test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ending.moc"
