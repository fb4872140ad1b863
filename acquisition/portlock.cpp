#include "acquisition/portlock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The path QSerialPort opens for a port name: a bare name such as "ttyS0" lives in /dev.
QString systemLocation(const QString &device)
{
    const bool isPath =
        device.startsWith(u'/') || device.startsWith(u"./") || device.startsWith(u"../");
    return isPath ? device : QStringLiteral("/dev/") + device;
}

// The UUCP name of a device's lock file, as QSerialPort and terminal programs make it:
// "/dev/ttyS0" gives "LCK..ttyS0", "/dev/pts/5" gives "LCK..pts_5".
QString lockFileName(const QString &location)
{
    QString name = location.startsWith(u"/dev/") ? location.mid(5) : location;
    return QStringLiteral("LCK..") + name.replace(u'/', u'_');
}

bool isRunning(qint64 pid)
{
    // EPERM: the process exists but belongs to another user.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
           (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether the process runs the program that a lock file of QLockFile's names on its second
// line. A program killed without removing its lock leaves the file behind, and its process id
// may go to another program later: that one holds no port. Where the process's program cannot
// be read (another user's), it is taken for the holder.
bool runsProgram(qint64 pid, const QString &program)
{
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return executable.isEmpty() ||
           QFileInfo(executable)
                   .fileName()
                   .compare(QFileInfo(program).fileName(), Qt::CaseInsensitive) == 0;
}

// The live process that a lock file names, or 0 when there is no file, it names no process
// (it may be half written), or its process has ended or runs another program: a stale file,
// which QSerialPort replaces.
qint64 lockFileHolder(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Both formats start with the process id on a line of its own: HDB pads it with spaces to
    // ten characters, QLockFile writes the bare digits and then the program's name.
    bool isNumber = false;
    const qint64 pid = file.readLine(64).trimmed().toLongLong(&isNumber);
    const QString program = QString::fromLocal8Bit(file.readLine(4096).trimmed());
    if (!isNumber || !isRunning(pid))
        return 0;
    return program.isEmpty() || runsProgram(pid, program) ? pid : 0;
}

// The process that holds a flock() on the file open as descriptor, as the kernel's table of
// locks tells it, or 0 when the table does not say.
qint64 flockHolder(int descriptor)
{
    struct stat file;
    QFile table(QStringLiteral("/proc/locks"));
    if (::fstat(descriptor, &file) != 0 || !table.open(QIODevice::ReadOnly))
        return 0;
    // A line reads "3: FLOCK  ADVISORY  WRITE 1234 00:18:5 0 EOF", the file named by the
    // major and minor number of its file system and its inode; one that waits for a lock has
    // "->" after its number, so never matches.
    const QByteArray fileId = QStringLiteral("%1:%2:%3")
                                  .arg(major(file.st_dev), 2, 16, QLatin1Char('0'))
                                  .arg(minor(file.st_dev), 2, 16, QLatin1Char('0'))
                                  .arg(file.st_ino)
                                  .toLatin1();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields.at(1) == "FLOCK" && fields.at(5) == fileId)
            return qMax(fields.at(4).toLongLong(), qint64(0));
    }
    return 0;
}

} // namespace

PortLock::PortLock(const QString &device) : device_(systemLocation(device)) {}

PortLock::~PortLock()
{
    release();
}

bool PortLock::acquire()
{
    release();
    errorString_.clear();
    // Lock files are judged here, not left to QSerialPort: it takes a lock file for stale, and
    // deletes it, live or not, unless a program of its own executable's name wrote it.
    for (const QString &path : lockFilePaths()) {
        if (const qint64 pid = lockFileHolder(path)) {
            errorString_ = inUseMessage(pid);
            return false;
        }
    }
    const int descriptor = ::open(QFile::encodeName(device_).constData(),
                                  O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    // Taken before QSerialPort opens the device, so that a refusal leaves the other program's
    // line settings alone.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        errorString_ = error == EWOULDBLOCK ? inUseMessage(flockHolder(descriptor))
                                            : QString::fromLocal8Bit(std::strerror(error));
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

void PortLock::release()
{
    if (descriptor_ < 0)
        return;
    ::close(descriptor_);
    descriptor_ = -1;
}

bool PortLock::hasLockFile() const
{
    const QStringList paths = lockFilePaths();
    return std::any_of(paths.begin(), paths.end(),
                       [](const QString &path) { return QFileInfo::exists(path); });
}

QString PortLock::inUseMessage(qint64 pid)
{
    return pid > 0
               ? QCoreApplication::translate("PortLock", "another program (process %1) is using it")
                     .arg(pid)
               : QCoreApplication::translate("PortLock", "another program is using it");
}

QStringList PortLock::lockFilePaths() const
{
    // QSerialPort's folders, in its order. It keeps its lock in the first one that holds one
    // already or can be written; another program may have chosen another, so all are read.
    static const QStringList folders{
        QStringLiteral("/var/lock"),
        QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"),
        QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock"),
        QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    // A terminal program opened on a link (minicom on /dev/serial/by-id/usb-FTDI_...) names
    // its lock after the link's own name: LCK..usb-FTDI_...
    QStringList names{lockFileName(device_),
                      QStringLiteral("LCK..") + QFileInfo(device_).fileName()};
    const QString device = QFileInfo(device_).canonicalFilePath();
    if (!device.isEmpty() && device != device_)
        names << lockFileName(device);

    QStringList paths;
    for (const QString &folder : folders)
        for (const QString &name : names)
            paths << folder + u'/' + name;
    paths.removeDuplicates();
    return paths;
}
