#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "tests/support/ptypair.h"

#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The line settings a terminal is set to, read from the far end: "9600,N,8,1 none".
QString wireSettings(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return QStringLiteral("unreadable");
    const QHash<speed_t, int> bauds{{B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400}};
    const QHash<tcflag_t, int> dataBits{{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}};
    const char parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    const char *flow = (t.c_cflag & CRTSCTS)          ? "rts/cts"
                       : (t.c_iflag & (IXON | IXOFF)) ? "xon/xoff"
                                                      : "none";
    return QStringLiteral("%1,%2,%3,%4 %5")
        .arg(bauds.value(cfgetispeed(&t), -1))
        .arg(parity)
        .arg(dataBits.value(t.c_cflag & CSIZE, -1))
        .arg(t.c_cflag & CSTOPB ? 2 : 1)
        .arg(QLatin1String(flow));
}

// Sets a terminal to settings of its own, as another program might while the port is closed.
void setOtherWireSettings(int fd)
{
    termios t{};
    tcgetattr(fd, &t);
    cfsetspeed(&t, B19200);
    t.c_cflag |= CSTOPB | CRTSCTS; // a pseudo-terminal keeps no parity of its own
    tcsetattr(fd, TCSANOW, &t);
}

const QString cannotDrop = QStringLiteral("cannot drop privileges");

// What the link reports when port 1 at path may not be opened by an unprivileged user: run in
// a forked child that drops to nobody (root ignores file modes), or cannotDrop.
QString linkReportAsNobody(const QString &path)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        QByteArray report = cannotDrop.toUtf8();
        const bool dropped = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 &&
                                                setuid(65534) == 0);
        if (dropped) {
            QSerialPortService service(path);
            SerialLink link(service);
            QStringList failures;
            QObject::connect(&link, &SerialLink::portFailed,
                             [&](const QString &message) { failures << message; });
            link.startUp();
            report = QStringLiteral("open=%1 start=%2 failures=%3\n%4")
                         .arg(link.isOpen())
                         .arg(link.state() == PortState::Stopped)
                         .arg(failures.size())
                         .arg(failures.value(0))
                         .toUtf8();
        }
        const bool written =
            ::write(pipeFds[1], report.constData(), report.size()) == report.size();
        _exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return QString::fromUtf8(report);
}

// Where QSerialPort keeps the lock file of a device in /dev here, and where terminal programs
// keep theirs: /var/lock/LCK..pts_5 for /dev/pts/5, and alike for a serial device's name.
const QString lockFolder = QStringLiteral("/var/lock");

QString lockFilePath(const QString &device)
{
    return lockFolder + QStringLiteral("/LCK..") + device.mid(5).replace(u'/', u'_');
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pseudo-terminal whose lock file is free. One left behind by a killed program may name a
// process id that is in use again; the test must neither take it for a holder nor remove it.
std::unique_ptr<PtyPair> ptyWithoutLockFile()
{
    std::vector<std::unique_ptr<PtyPair>> taken; // kept open, so the next pair is another one
    for (int tries = 0; tries < 50; ++tries) {
        auto pty = std::make_unique<PtyPair>();
        if (!pty->isValid() || !QFile::exists(lockFilePath(pty->slavePath())))
            return pty;
        taken.push_back(std::move(pty));
    }
    return nullptr;
}

// How another program claims a device. A lock file of QLockFile's names the program that
// wrote it; one whose process id now runs another program is stale.
enum class Hold { HdbLockFile, QtLockFile, QtLockFileOfAnotherProgram, LockFileWithoutPid, Flock };

// The name of this test's program, which a child forked from it runs too.
const QByteArray thisProgram =
    QFile::encodeName(QFileInfo(QString::fromLocal8Bit(program_invocation_name)).fileName());

// The lock file that a holder with this process id writes, into text; returns its length.
int lockFileText(Hold hold, long pid, char *text, size_t size)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    switch (hold) {
    case Hold::HdbLockFile:
        return std::snprintf(text, size, "%10ld\n", pid);
    case Hold::QtLockFile:
        return std::snprintf(text, size, "%ld\n%s\n%s\n", pid, thisProgram.constData(), host);
    case Hold::QtLockFileOfAnotherProgram:
        return std::snprintf(text, size, "%ld\notherterm\n%s\n", pid, host);
    case Hold::LockFileWithoutPid: // just created, not yet written
    case Hold::Flock:
        break;
    }
    text[0] = '\0';
    return 0;
}

QByteArray lockFileText(Hold hold, long pid)
{
    char text[512];
    return QByteArray(text, lockFileText(hold, pid, text, sizeof text));
}

// A lock file this test made; removed at the end unless it is no longer the one it made.
class MadeLockFile
{
public:
    ~MadeLockFile() { remove(); }
    bool write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        const bool written = file.write(content) == content.size() && file.flush();
        adopt(path);
        return written;
    }
    void adopt(const QString &path)
    {
        path_ = path;
        content_ = contentOf(path);
    }
    QByteArray content() const { return content_; }
    void remove()
    {
        if (!path_.isEmpty() && QFile::exists(path_) && contentOf(path_) == content_)
            QFile::remove(path_);
        path_.clear();
    }

private:
    QString path_;
    QByteArray content_;
};

// Another program that claims a pseudo-terminal: a child process that stays alive, holding
// the claim, until it is let go.
class OtherProgram
{
public:
    // Its lock file, where it writes one, is the pty's own unless named.
    OtherProgram(Hold hold, const QString &pty, const QString &lockFilePath = {})
        : lockFile_(lockFilePath.isEmpty() ? ::lockFilePath(pty) : lockFilePath)
    {
        const QByteArray device = QFile::encodeName(pty);
        const QByteArray lockFile = QFile::encodeName(lockFile_);
        int ready[2];
        int letGo[2];
        if (pipe(ready) != 0 || pipe(letGo) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(letGo[1]);
            const char answer = holdInThisProcess(hold, device, lockFile) ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) == 1) {
                char byte;
                while (::read(letGo[0], &byte, 1) > 0) {
                }
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(letGo[0]);
        letGo_ = letGo[1];
        char answer = 'n';
        holding_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        if (holding_ && hold != Hold::Flock)
            made_.adopt(lockFile_);
    }
    ~OtherProgram() { letGo(); }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    bool isHolding() const { return holding_; }
    qint64 pid() const { return pid_; }
    QByteArray lockFileContent() const { return made_.content(); }

    // It ends; its lock file, where it made one, goes with it.
    void letGo()
    {
        if (letGo_ < 0)
            return;
        ::close(letGo_);
        letGo_ = -1;
        waitpid(pid_, nullptr, 0);
        made_.remove();
    }

private:
    static bool holdInThisProcess(Hold hold, const char *device, const char *lockFile)
    {
        if (hold == Hold::Flock) {
            const int fd = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
            return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        }
        char text[512];
        const int length = lockFileText(hold, long(getpid()), text, sizeof text);
        const int fd = ::open(lockFile, O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool written = fd >= 0 && ::write(fd, text, length) == length;
        if (fd >= 0)
            ::close(fd);
        return written;
    }

    QString lockFile_;
    pid_t pid_ = -1;
    int letGo_ = -1;
    bool holding_ = false;
    MadeLockFile made_;
};

// The id of a process that has ended.
qint64 pidOfEndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

Q_DECLARE_METATYPE(Hold)

// The serial link over QSerialPort on a pseudo-terminal, reached through a symbolic link in a
// temporary folder, so that a test can unplug the device and plug another one in.
class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldFollowTheStateTable_data();
    void shouldFollowTheStateTable();
    void shouldDiscardWhatArrivedBeforeStartUp();
    void shouldMakeTheLineSettingsAtStartUpAndKeepThemForStart();
    void shouldMakeTheSettingsItIsGivenOrRefuseToOpen_data();
    void shouldMakeTheSettingsItIsGivenOrRefuseToOpen();
    void shouldHandOnABurstWholeAndInOrder();
    void shouldReadAtOnceAfterAQuietSpellAndWhileOutpaced_data();
    void shouldReadAtOnceAfterAQuietSpellAndWhileOutpaced();
    void shouldReceiveWhatWaitedAfterStopThenStart();
    void shouldHandOnWhatArrivedBeforeStop();
    void shouldReadNothingWhileHeldAndWhatWaitedOnResume();
    void shouldEmptyTheReceiveBufferAndCloseOnShutDown();
    void shouldReportAFailedOpenOnceAndStartWhenTheDeviceIsBack_data();
    void shouldReportAFailedOpenOnceAndStartWhenTheDeviceIsBack();
    void shouldReportAnOpenThatIsNotPermitted_data();
    void shouldReportAnOpenThatIsNotPermitted();
    void shouldReportAHangUpOnceAndStartWhenTheDeviceIsBack();
    void shouldTryAgainEverySecondWhileReconnecting_data();
    void shouldTryAgainEverySecondWhileReconnecting();
    void shouldRefuseAPortThatAnotherProgramHolds_data();
    void shouldRefuseAPortThatAnotherProgramHolds();
    void shouldReplaceAStaleLockFile_data();
    void shouldReplaceAStaleLockFile();
    void shouldKeepOtherProgramsOffThePortWhileOpen();

private:
    void plugIn();
    QString expectedOpenFailure() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString device_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<QSerialPortService> service_;
    std::unique_ptr<SerialLink> link_;
    QByteArray received_;
};

void TestSerialLink::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    device_ = dir_->filePath(QStringLiteral("ttyPort1"));
    plugIn();
    service_ = std::make_unique<QSerialPortService>(device_);
    link_ = std::make_unique<SerialLink>(*service_);
    received_.clear();
    connect(link_.get(), &SerialLink::bytesReceived, this, [this](const QByteArray &bytes) {
        QVERIFY(!bytes.isEmpty());
        received_ += bytes;
    });
}

void TestSerialLink::cleanup()
{
    link_.reset();
    service_.reset();
    pty_.reset();
    dir_.reset();
}

// A fresh pseudo-terminal behind the device path.
void TestSerialLink::plugIn()
{
    pty_ = ptyWithoutLockFile();
    QVERIFY(pty_ && pty_->isValid());
    QFile::remove(device_);
    QVERIFY(QFile::link(pty_->slavePath(), device_));
}

// What the link says when the device cannot be opened right now, with the port's own reason.
QString TestSerialLink::expectedOpenFailure() const
{
    QSerialPort probe(device_);
    if (probe.open(QIODevice::ReadOnly))
        return QStringLiteral("(the device can be opened)");
    QString expected = QStringLiteral("Serial port 1 (%1) could not be opened: %2")
                           .arg(device_, probe.errorString());
    if (!QFileInfo::exists(device_))
        expected += QStringLiteral(". Choose the unit's port in Settings.");
    return expected;
}

void TestSerialLink::shouldFollowTheStateTable_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("startEnabled");

    QTest::newRow("start-up receives") << QStringList{"startUp"} << true << false;
    QTest::newRow("start-up on an open port reopens it")
        << QStringList{"startUp", "startUp"} << true << false;
    QTest::newRow("Stop while receiving") << QStringList{"startUp", "stop"} << false << true;
    QTest::newRow("Stop while stopped") << QStringList{"startUp", "stop", "stop"} << false << true;
    QTest::newRow("Stop then Start") << QStringList{"startUp", "stop", "start"} << true << false;
    QTest::newRow("shut-down while receiving")
        << QStringList{"startUp", "shutDown"} << false << false;
    QTest::newRow("shut-down while stopped")
        << QStringList{"startUp", "stop", "shutDown"} << false << true;
}

void TestSerialLink::shouldFollowTheStateTable()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, open);
    QFETCH(bool, startEnabled);

    QSignalSpy stateSpy(link_.get(), &SerialLink::stateChanged);
    QSignalSpy failureSpy(link_.get(), &SerialLink::portFailed);
    const QHash<QString, void (SerialLink::*)()> command{{"startUp", &SerialLink::startUp},
                                                         {"start", &SerialLink::start},
                                                         {"stop", &SerialLink::stop},
                                                         {"shutDown", &SerialLink::shutDown}};
    for (const QString &name : commands)
        (link_.get()->*command.value(name))();

    QCOMPARE(link_->isOpen(), open);
    QCOMPARE((link_->state() == PortState::Stopped), startEnabled);
    if (!stateSpy.isEmpty())
        QCOMPARE(stateSpy.last().at(0).value<PortState>() == PortState::Stopped, startEnabled);
    QCOMPARE(failureSpy.count(), 0);
}

void TestSerialLink::shouldDiscardWhatArrivedBeforeStartUp()
{
    QVERIFY(pty_->write("early"));
    link_->startUp();
    QVERIFY(pty_->write("late"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("late"), 10000);
}

void TestSerialLink::shouldMakeTheLineSettingsAtStartUpAndKeepThemForStart()
{
    const QString wanted = QStringLiteral("9600,N,8,1 none");
    link_->startUp();
    QCOMPARE(wireSettings(pty_->masterFd()), wanted);

    link_->stop();
    setOtherWireSettings(pty_->masterFd());
    QCOMPARE(wireSettings(pty_->masterFd()), QStringLiteral("19200,N,8,2 rts/cts"));
    link_->start();
    QCOMPARE(wireSettings(pty_->masterFd()), wanted);
}

void TestSerialLink::shouldMakeTheSettingsItIsGivenOrRefuseToOpen_data()
{
    QTest::addColumn<QString>("lineSettings");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<QString>("wire"); // empty: open is refused

    QTest::newRow("port 1's own") << "9600,N,8,1" << 0 << "9600,N,8,1 none";
    QTest::newRow("two stop bits, RTS/CTS") << "19200,n,8,2" << 2 << "19200,N,8,2 rts/cts";
    QTest::newRow("XON/XOFF") << "4800,N,8,1" << 1 << "4800,N,8,1 xon/xoff";
    QTest::newRow("unknown parity") << "9600,X,8,1" << 0 << "";
    QTest::newRow("nine data bits") << "9600,N,9,1" << 0 << "";
    QTest::newRow("no baud rate") << ",N,8,1" << 0 << "";
    QTest::newRow("baud rate beyond any number") << "99999999999,N,8,1" << 0 << "";
    QTest::newRow("RTS/CTS and XON/XOFF at once") << "9600,N,8,1" << 3 << "";
}

void TestSerialLink::shouldMakeTheSettingsItIsGivenOrRefuseToOpen()
{
    QFETCH(QString, lineSettings);
    QFETCH(int, handshaking);
    QFETCH(QString, wire);

    QSignalSpy failureSpy(service_.get(), &QSerialPortService::failed);
    PortSettings settings;
    settings.settings = lineSettings;
    settings.handshaking = handshaking;
    service_->applySettings(settings);

    QCOMPARE(service_->open(), !wire.isEmpty());
    QCOMPARE(service_->isOpen(), !wire.isEmpty());
    if (wire.isEmpty())
        QVERIFY(!service_->errorString().isEmpty());
    else
        QCOMPARE(wireSettings(pty_->masterFd()), wire);
    QCOMPARE(failureSpy.count(), 0);
}

void TestSerialLink::shouldHandOnABurstWholeAndInOrder()
{
    // Far more than one read returns and than the read buffer holds.
    QByteArray burst;
    for (int i = 0; i < 5000; ++i)
        burst += char(i % 251);
    link_->startUp();
    QVERIFY(pty_->write(burst));
    QTRY_COMPARE_WITH_TIMEOUT(received_.size(), burst.size(), 10000);
    QCOMPARE(received_, burst);
}

void TestSerialLink::shouldReadAtOnceAfterAQuietSpellAndWhileOutpaced_data()
{
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("bytesEach");
    QTest::newRow("one byte after a quiet spell") << 1 << 1;
    // Each write comes as soon as the one before is taken: 64 bytes are 67 ms of the line.
    QTest::newRow("a sender faster than the line") << 20 << 64;
}

void TestSerialLink::shouldReadAtOnceAfterAQuietSpellAndWhileOutpaced()
{
    QFETCH(int, writes);
    QFETCH(int, bytesEach);
    link_->startUp();
    QTest::qWait(2 * SerialLink::readPaceMs);
    // Turns of the event loop, each of a millisecond or more, that a write waits to be handed
    // on; a read that waited for the pace would take at least twice as many.
    constexpr int turnsAllowed = SerialLink::readPaceMs / 2;
    int mostTurns = 0;
    for (int i = 0; i < writes; ++i) {
        const QByteArray bytes(bytesEach, char('a' + i));
        const qsizetype expected = received_.size() + bytes.size();
        QVERIFY(pty_->write(bytes));
        int turns = 0;
        while (received_.size() < expected && turns <= turnsAllowed) {
            QTest::qWait(1);
            ++turns;
        }
        mostTurns = std::max(mostTurns, turns);
    }
    QVERIFY2(mostTurns <= turnsAllowed, qPrintable(QString::number(mostTurns)));
}

void TestSerialLink::shouldReceiveWhatWaitedAfterStopThenStart()
{
    link_->startUp();
    QVERIFY(pty_->write("a"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("a"), 10000);
    link_->stop();
    // A pseudo-terminal keeps what arrives while the port is closed; Start must not drop it.
    QVERIFY(pty_->write("b"));
    link_->start();
    QVERIFY(pty_->write("c"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("abc"), 10000);
}

void TestSerialLink::shouldHandOnWhatArrivedBeforeStop()
{
    link_->startUp();
    QSignalSpy waiting(service_.get(), &QSerialPortService::received);
    QVERIFY(pty_->write("ab"));
    // The port has its first byte; the read is due a moment later, but Stop comes first.
    QVERIFY(waiting.wait(10000));
    QCOMPARE(received_, QByteArray());
    link_->stop();
    QCOMPARE(received_, QByteArray("ab"));
}

void TestSerialLink::shouldReadNothingWhileHeldAndWhatWaitedOnResume()
{
    link_->startUp();
    link_->holdReading();
    QVERIFY(pty_->write("abc"));
    QTest::qWait(200);
    QCOMPARE(received_, QByteArray());
    link_->resumeReading();
    QCOMPARE(received_, QByteArray("abc"));
    QVERIFY(pty_->write("d"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("abcd"), 10000);
}

void TestSerialLink::shouldEmptyTheReceiveBufferAndCloseOnShutDown()
{
    link_->startUp();
    QVERIFY(pty_->write("stale"));
    link_->shutDown();
    QVERIFY(!link_->isOpen());

    // Start opens without emptying anything, so whatever shut-down left would show here.
    link_->start();
    QVERIFY(pty_->write("fresh"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("fresh"), 10000);
}

void TestSerialLink::shouldReportAFailedOpenOnceAndStartWhenTheDeviceIsBack_data()
{
    QTest::addColumn<bool>("onStart");
    QTest::addColumn<bool>("held");

    QTest::newRow("device missing at start-up") << false << false;
    QTest::newRow("device missing on Start") << true << false;
    QTest::newRow("device held by another program at start-up") << false << true;
    QTest::newRow("device held by another program on Start") << true << true;
}

void TestSerialLink::shouldReportAFailedOpenOnceAndStartWhenTheDeviceIsBack()
{
    QFETCH(bool, onStart);
    QFETCH(bool, held);

    QSignalSpy failureSpy(link_.get(), &SerialLink::portFailed);
    QSignalSpy serviceFailureSpy(service_.get(), &QSerialPortService::failed);
    if (onStart) {
        link_->startUp();
        link_->stop();
    }
    std::unique_ptr<QSerialPortService> holder;
    QString expected;
    if (held) {
        holder = std::make_unique<QSerialPortService>(device_);
        QVERIFY(holder->open());
        expected = QStringLiteral("Serial port 1 (%1) could not be opened: "
                                  "another program (process %2) is using it")
                       .arg(device_)
                       .arg(QCoreApplication::applicationPid());
    } else {
        QVERIFY(QFile::remove(device_));
        expected = expectedOpenFailure();
    }

    if (onStart)
        link_->start();
    else
        link_->startUp();

    QCOMPARE(failureSpy.count(), 1);
    QCOMPARE(failureSpy.at(0).at(0).toString(), expected);
    QVERIFY(!link_->isOpen());
    QVERIFY((link_->state() == PortState::Stopped));
    QCOMPARE(serviceFailureSpy.count(), 0);

    if (held)
        holder.reset();
    else
        plugIn();
    link_->start();
    QVERIFY(link_->isOpen());
    QVERIFY(!(link_->state() == PortState::Stopped));
    QVERIFY(pty_->write("back"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("back"), 10000);
    QCOMPARE(failureSpy.count(), 1);
}

void TestSerialLink::shouldReportAnOpenThatIsNotPermitted_data()
{
    QTest::addColumn<QString>("group"); // that may read the device; empty for none
    QTest::addColumn<QString>("advice");
    QTest::newRow("no one may") << QString()
                                << "No group of users may open it: ask the administrator for "
                                   "access, or choose another port in Settings.";
    // As a serial port is on Debian: root's, and read and written by the group dialout.
    QTest::newRow("the group dialout may")
        << "dialout"
        << "Members of the group dialout may open it: join it with \"sudo adduser nobody "
           "dialout\", then log out and in again; or choose another port in Settings.";
}

void TestSerialLink::shouldReportAnOpenThatIsNotPermitted()
{
    QFETCH(QString, group);
    QFETCH(QString, advice);
    // Neither the owner nor anyone else may open the device, or its group alone; root ignores
    // modes, so the child that opens it drops to nobody, of no group, first. Nobody may reach
    // the folder that holds its link.
    const QByteArray slave = pty_->slavePath().toLocal8Bit();
    if (!group.isEmpty()) {
        const struct group *owners = getgrnam(group.toLocal8Bit().constData());
        if (!owners)
            QSKIP("no group dialout here");
        QCOMPARE(chown(slave.constData(), 0, owners->gr_gid), 0);
    }
    QCOMPARE(chmod(slave.constData(), group.isEmpty() ? 0 : 0660), 0);
    QCOMPARE(chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);

    const QString report = linkReportAsNobody(device_);
    if (report == cannotDrop)
        QSKIP("cannot run a child process as the unprivileged user 65534 here");
    QCOMPARE(report, QStringLiteral("open=0 start=1 failures=1\n"
                                    "Serial port 1 (%1) could not be opened: %2. %3")
                         .arg(device_, QString::fromLocal8Bit(std::strerror(EACCES)), advice));
}

void TestSerialLink::shouldReportAHangUpOnceAndStartWhenTheDeviceIsBack()
{
    QSignalSpy failureSpy(link_.get(), &SerialLink::portFailed);
    QSignalSpy serviceFailureSpy(service_.get(), &QSerialPortService::failed);
    link_->startUp();
    QVERIFY(pty_->write("a"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("a"), 10000);

    pty_->closeMaster();
    QTRY_COMPARE_WITH_TIMEOUT(failureSpy.count(), 1, 10000);
    QCOMPARE(failureSpy.at(0).at(0).toString(),
             QStringLiteral("Serial port 1 (%1) stopped: the device hung up").arg(device_));
    QVERIFY(!link_->isOpen());
    QVERIFY((link_->state() == PortState::Stopped));

    // A hung-up terminal stays readable; a port still listening would report it over and over.
    for (int round = 0; round < 100; ++round)
        QCoreApplication::processEvents();
    QCOMPARE(failureSpy.count(), 1);
    QCOMPARE(serviceFailureSpy.count(), 1);

    plugIn();
    link_->start();
    QVERIFY(link_->isOpen());
    QVERIFY(pty_->write("b"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, QByteArray("ab"), 10000);
    QCOMPARE(failureSpy.count(), 1);
}

void TestSerialLink::shouldTryAgainEverySecondWhileReconnecting_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("device missing at start-up") << "missing" << false;
    QTest::newRow("device held by another program") << "held" << false;
    QTest::newRow("hang-up while receiving") << "hang-up" << false;
    QTest::newRow("Stop while the device is away") << "hang-up" << true;
}

void TestSerialLink::shouldTryAgainEverySecondWhileReconnecting()
{
    QFETCH(QString, loss);
    QFETCH(bool, stopped);

    link_->setReconnecting(true);
    QSignalSpy failureSpy(link_.get(), &SerialLink::portFailed);
    QSignalSpy lostSpy(link_.get(), &SerialLink::lost);
    QSignalSpy backSpy(link_.get(), &SerialLink::back);
    std::unique_ptr<QSerialPortService> holder;
    QString expectedLoss;
    if (loss == QLatin1String("hang-up")) {
        link_->startUp();
        QVERIFY(link_->isOpen());
        pty_->closeMaster();
        expectedLoss =
            QStringLiteral("Serial port 1 (%1) stopped: the device hung up").arg(device_);
    } else {
        if (loss == QLatin1String("held")) {
            holder = std::make_unique<QSerialPortService>(device_);
            QVERIFY(holder->open());
            expectedLoss = QStringLiteral("Serial port 1 (%1) could not be opened: "
                                          "another program (process %2) is using it")
                               .arg(device_)
                               .arg(QCoreApplication::applicationPid());
        } else {
            QVERIFY(QFile::remove(device_));
            expectedLoss = expectedOpenFailure();
        }
        link_->startUp();
    }
    QTRY_COMPARE_WITH_TIMEOUT(lostSpy.count(), 1, 10000);
    QCOMPARE(lostSpy.at(0).at(0).toString(), expectedLoss);
    QVERIFY(!link_->isOpen());
    // The program is still receiving, as far as the operator is concerned.
    QVERIFY(!(link_->state() == PortState::Stopped));
    if (stopped) {
        link_->stop();
        QVERIFY((link_->state() == PortState::Stopped));
    }

    // A device that stays away is tried again and again, and its loss is told only once.
    QTest::qWait(2500);
    QCOMPARE(lostSpy.count(), 1);
    QCOMPARE(backSpy.count(), 0);

    holder.reset();
    if (loss != QLatin1String("held"))
        plugIn();
    if (stopped) {
        // The operator's Stop holds: nothing opens the port but Start.
        QTest::qWait(2500);
        QVERIFY(!link_->isOpen());
        QCOMPARE(backSpy.count(), 0);
        link_->start();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(backSpy.count(), 1, 10000);
        QCOMPARE(backSpy.at(0).at(0).toString(),
                 QStringLiteral("Serial port 1 (%1) is receiving again").arg(device_));
    }
    QVERIFY(link_->isOpen());
    QVERIFY(!(link_->state() == PortState::Stopped));
    const QByteArray before = received_;
    QVERIFY(pty_->write("back"));
    QTRY_COMPARE_WITH_TIMEOUT(received_, before + "back", 10000);
    QCOMPARE(failureSpy.count(), 0);
    QCOMPARE(lostSpy.count(), 1);
}

void TestSerialLink::shouldRefuseAPortThatAnotherProgramHolds_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("pidKnown");
    // A terminal program opened on a link (minicom on /dev/serial/by-id/...) names its lock
    // file after the link's own name.
    QTest::addColumn<bool>("lockNamedAfterLink");

    QTest::newRow("HDB lock file") << Hold::HdbLockFile << false << true << false;
    QTest::newRow("Qt lock file") << Hold::QtLockFile << false << true << false;
    QTest::newRow("lock file not yet written")
        << Hold::LockFileWithoutPid << false << false << false;
    QTest::newRow("flock() on the device") << Hold::Flock << false << true << false;
    QTest::newRow("lock file under the name of the device a link leads to")
        << Hold::HdbLockFile << true << true << false;
    QTest::newRow("lock file under the name of the link given")
        << Hold::HdbLockFile << true << true << true;
}

void TestSerialLink::shouldRefuseAPortThatAnotherProgramHolds()
{
    QFETCH(Hold, hold);
    QFETCH(bool, throughLink);
    QFETCH(bool, pidKnown);
    QFETCH(bool, lockNamedAfterLink);
    if (!QFileInfo(lockFolder).isWritable())
        QSKIP("no lock file can be made here");

    const QString lockFile =
        lockNamedAfterLink ? lockFolder + QStringLiteral("/LCK..") + QFileInfo(device_).fileName()
                           : lockFilePath(pty_->slavePath());
    OtherProgram other(hold, pty_->slavePath(), lockFile);
    QVERIFY(other.isHolding());
    const QByteArray theirLock = contentOf(lockFile);
    const QString port = throughLink ? device_ : pty_->slavePath();
    QSerialPortService service(port);
    SerialLink link(service);
    QSignalSpy failureSpy(&link, &SerialLink::portFailed);

    link.startUp();
    const QString inUse =
        pidKnown ? QStringLiteral("another program (process %1) is using it").arg(other.pid())
                 : QStringLiteral("another program is using it");
    QCOMPARE(failureSpy.count(), 1);
    QCOMPARE(failureSpy.at(0).at(0).toString(),
             QStringLiteral("Serial port 1 (%1) could not be opened: %2").arg(port, inUse));
    QVERIFY(!link.isOpen());
    // Their lock file is left as they wrote it, and none of ours is left beside it.
    QCOMPARE(QFile::exists(lockFile), hold != Hold::Flock);
    QCOMPARE(contentOf(lockFile), theirLock);
    QCOMPARE(theirLock, lockFileText(hold, long(other.pid())));

    other.letGo();
    link.start();
    QVERIFY(link.isOpen());
    QCOMPARE(failureSpy.count(), 1);
}

void TestSerialLink::shouldReplaceAStaleLockFile_data()
{
    QTest::addColumn<Hold>("hold");

    QTest::addColumn<bool>("pidEnded");

    QTest::newRow("HDB lock file") << Hold::HdbLockFile << true;
    QTest::newRow("Qt lock file") << Hold::QtLockFile << true;
    // The process id has gone to this test, which is not the program that wrote the file.
    QTest::newRow("Qt lock file, its process id reused")
        << Hold::QtLockFileOfAnotherProgram << false;
}

void TestSerialLink::shouldReplaceAStaleLockFile()
{
    QFETCH(Hold, hold);
    QFETCH(bool, pidEnded);
    if (!QFileInfo(lockFolder).isWritable())
        QSKIP("no lock file can be made here");

    const QString lockFile = lockFilePath(pty_->slavePath());
    MadeLockFile stale;
    const long pid = pidEnded ? long(pidOfEndedProcess()) : long(getpid());
    QVERIFY(stale.write(lockFile, lockFileText(hold, pid)));
    QSerialPortService service(pty_->slavePath());
    SerialLink link(service);
    QSignalSpy failureSpy(&link, &SerialLink::portFailed);

    link.startUp();
    QVERIFY(link.isOpen());
    QCOMPARE(failureSpy.count(), 0);
    QCOMPARE(contentOf(lockFile).split('\n').value(0),
             QByteArray::number(QCoreApplication::applicationPid()));
}

void TestSerialLink::shouldKeepOtherProgramsOffThePortWhileOpen()
{
    link_->startUp();
    QVERIFY(link_->isOpen());
    QVERIFY(!OtherProgram(Hold::Flock, pty_->slavePath()).isHolding());

    link_->stop();
    QVERIFY(OtherProgram(Hold::Flock, pty_->slavePath()).isHolding());
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
