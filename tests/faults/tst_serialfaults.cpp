// The whole program with a port that fails: one message each time, the program stays, and
// "Start" works once the device is back.
#include "session/dashboardsession.h"
#include "windows/mainwindow.h"

#include "acquisition/seriallink.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/logprobe.h"
#include "tests/support/ptypair.h"
#include "windows/dashboardwindow.h"
#include "windows/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const char *const holdPortVariable = "DAQ_TEST_HOLD_PORT";

enum class PortFault { Missing, NotPermitted, HeldByAnotherProgram };

// Root opens a device whatever its mode. Without the two capabilities that override file modes
// it meets the modes like any user. Linux keeps capabilities per thread, and the port is opened
// on this one; for a user who never had them this changes nothing.
class FileModesEnforced
{
public:
    FileModesEnforced()
    {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FileModesEnforced()
    {
        if (lowered_)
            syscall(SYS_capset, &header_, saved_);
    }
    FileModesEnforced(const FileModesEnforced &) = delete;
    FileModesEnforced &operator=(const FileModesEnforced &) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// Whether a plain open of path is refused for want of permission.
bool openIsRefused(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && errno == EACCES;
}

double cpuSecondsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

Q_DECLARE_METATYPE(PortFault)

// Port 1 is a link in a temporary folder to a pseudo-terminal, so that a test can take the device
// away and plug another one in under the same name.
class TestSerialFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldReportPortFaultOnceAndStartWhenMended_data();
    void shouldReportPortFaultOnceAndStartWhenMended();
    void shouldGoIdleAfterUnplugAndStartOnDeviceThatIsBack();

private:
    void startUp();
    QPushButton *button(const char *name) const;
    void plugIn();
    // Makes the fault and returns what mends it; an empty mend when the fault cannot be made
    // here, with *unavailable saying why, or when making it failed the test.
    std::function<void()> breakPort(PortFault fault, QString *unavailable);
    // The records in the log, or -1 when their serials are out of step.
    qint64 storedRecords();

    std::unique_ptr<QTemporaryDir> dir_;
    QString log_;
    QString device_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<QProcess> holder_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<MainWindow> frame_;
    QStringList boxes_;
};

void TestSerialFaults::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    log_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log_, &error), qPrintable(error));
    device_ = dir_->filePath(QStringLiteral("port1"));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    plugIn();
    session_ = std::make_unique<DashboardSession>(DashboardOptions{device_, log_});
    boxes_.clear();
    Messages::setHandler([this](const Messages::Request &request) {
        boxes_ << request.prompt;
        return int(Messages::Ok);
    });
}

void TestSerialFaults::cleanup()
{
    frame_.reset();
    session_.reset();
    if (holder_) {
        // Let go the way it was told to, so that it takes its lock file with it; a killed
        // holder leaves the file behind.
        holder_->closeWriteChannel();
        if (!holder_->waitForFinished(10000))
            holder_->kill();
        holder_->waitForFinished(10000);
        holder_.reset();
    }
    pty_.reset();
    dir_.reset();
    Messages::setHandler({});
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void TestSerialFaults::startUp()
{
    frame_ = std::make_unique<MainWindow>(*session_);
    frame_->startUp();
    QTRY_VERIFY_WITH_TIMEOUT(!session_->isLoading(), 30000);
}

QPushButton *TestSerialFaults::button(const char *name) const
{
    return frame_->findChild<QPushButton *>(QString::fromLatin1(name));
}

void TestSerialFaults::plugIn()
{
    QFile::remove(device_);
    QVERIFY(QFile::link(pty_->slavePath(), device_));
}

std::function<void()> TestSerialFaults::breakPort(PortFault fault, QString *unavailable)
{
    switch (fault) {
    case PortFault::Missing:
        QFile::remove(device_);
        return [this] { plugIn(); };

    case PortFault::NotPermitted: {
        const QByteArray slave = QFile::encodeName(pty_->slavePath());
        auto enforced = std::make_shared<FileModesEnforced>();
        if (::chmod(slave.constData(), 0) != 0 || !openIsRefused(device_)) {
            *unavailable = QStringLiteral("the device cannot be barred to this process here");
            return {};
        }
        return [slave, enforced]() mutable {
            ::chmod(slave.constData(), 0620);
            enforced.reset();
        };
    }

    case PortFault::HeldByAnotherProgram: {
        holder_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(holdPortVariable), device_);
        holder_->setProcessEnvironment(environment);
        holder_->start(QCoreApplication::applicationFilePath(), {});
        if (!holder_->waitForReadyRead(30000) || !holder_->readLine().startsWith("holding")) {
            const QString why = QStringLiteral("the other program could not take the port: ") +
                                QString::fromLocal8Bit(holder_->readAllStandardError());
            QTest::qFail(qPrintable(why), __FILE__, __LINE__);
            return {};
        }
        return [this] {
            // It lets go of the port when its input ends.
            holder_->closeWriteChannel();
            QVERIFY(holder_->waitForFinished(10000));
            holder_.reset();
        };
    }
    }
    return {};
}

qint64 TestSerialFaults::storedRecords()
{
    LogProbe reader(log_);
    return reader.serialsOutOfStep() == 0 ? reader.records() : -1;
}

void TestSerialFaults::shouldReportPortFaultOnceAndStartWhenMended_data()
{
    QTest::addColumn<PortFault>("fault");
    QTest::addColumn<bool>("onStart");
    QTest::addColumn<QString>("reason");

    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString notPermitted = QString::fromLocal8Bit(std::strerror(EACCES));
    // The other program's process id goes in once it runs.
    const QString held = QStringLiteral("another program (process %1) is using it");
    QTest::newRow("missing at start-up") << PortFault::Missing << false << missing;
    QTest::newRow("missing on Start") << PortFault::Missing << true << missing;
    QTest::newRow("not permitted at start-up") << PortFault::NotPermitted << false << notPermitted;
    QTest::newRow("not permitted on Start") << PortFault::NotPermitted << true << notPermitted;
    QTest::newRow("held by another program at start-up")
        << PortFault::HeldByAnotherProgram << false << held;
    QTest::newRow("held by another program on Start")
        << PortFault::HeldByAnotherProgram << true << held;
}

void TestSerialFaults::shouldReportPortFaultOnceAndStartWhenMended()
{
    QFETCH(PortFault, fault);
    QFETCH(bool, onStart);
    QFETCH(QString, reason);
    if (onStart) {
        startUp();
        QVERIFY(session_->reception().link()->isOpen());
        button("Command4")->click(); // Stop
    }
    QString unavailable;
    std::function<void()> mend = breakPort(fault, &unavailable);
    if (QTest::currentTestFailed())
        return;
    if (!mend)
        QSKIP(qPrintable(unavailable));
    if (holder_)
        reason = reason.arg(holder_->processId());

    if (onStart)
        button("start")->click();
    else
        startUp();

    QTRY_COMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_.first().contains(device_) && boxes_.first().contains(reason),
             qPrintable(boxes_.first()));
    QVERIFY(frame_->isVisible());
    QCOMPARE(frame_->findChildren<DashboardWindow *>().size(), 1);
    QVERIFY(!session_->reception().link()->isOpen());
    QVERIFY(button("start")->isEnabled());

    mend();
    button("start")->click();
    QVERIFY(session_->reception().link()->isOpen());
    QVERIFY(!button("start")->isEnabled());
    QVERIFY(pty_->write("12"));
    QTRY_COMPARE(session_->records()->count(), 2);
    QCOMPARE(storedRecords(), 2);
    QCOMPARE(boxes_.size(), 1);
}

void TestSerialFaults::shouldGoIdleAfterUnplugAndStartOnDeviceThatIsBack()
{
    startUp();
    QVERIFY(pty_->write(QByteArray(2000, '1')));
    QTRY_VERIFY(session_->records()->count() > 0);

    // Unplugged while receiving: what the line still held is gone with it.
    pty_->closeMaster();
    QTRY_COMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_.first().contains(device_), qPrintable(boxes_.first()));

    // A port still listening to a hung-up line spins at full speed; a closed one rests.
    const double cpuBefore = cpuSecondsSoFar();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1000);
    const double busyShare = (cpuSecondsSoFar() - cpuBefore) / (double(wall.elapsed()) / 1000);
    QVERIFY2(busyShare < 0.2, qPrintable(QStringLiteral("busy %1 of the time").arg(busyShare)));

    QCOMPARE(boxes_.size(), 1);
    QVERIFY(frame_->isVisible());
    QVERIFY(!session_->reception().link()->isOpen());
    QVERIFY(button("start")->isEnabled());
    const qint64 records = session_->records()->count();
    QCOMPARE(storedRecords(), records);

    // The unplugged pseudo-terminal never comes back; another one under the same name does.
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    plugIn();
    button("start")->click();
    QVERIFY(session_->reception().link()->isOpen());
    QVERIFY(pty_->write("123"));
    QTRY_COMPARE(session_->records()->count(), records + 3);
    QCOMPARE(storedRecords(), records + 3);
    QCOMPARE(boxes_.size(), 1);
    // The message says what happened to the line, not what errno an earlier call left behind.
    QVERIFY2(boxes_.first().contains(QStringLiteral("hung up")), qPrintable(boxes_.first()));
}

// The other program of the "held" rows: holds the port open until its input ends.
static int holdPort(const QString &device)
{
    QSerialPort port(device);
    if (!port.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(port.errorString()));
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(holdPortVariable)) {
        QCoreApplication app(argc, argv);
        return holdPort(qEnvironmentVariable(holdPortVariable));
    }
    QApplication app(argc, argv);
    TestSerialFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serialfaults.moc"
