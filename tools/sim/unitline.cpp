#include "tools/sim/unitline.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Raw 9600,N,8,1 with no modem control, as the unit's line is.
bool makeRaw(int fd)
{
    termios mode{};
    if (tcgetattr(fd, &mode) != 0)
        return false;
    cfmakeraw(&mode);
    cfsetspeed(&mode, B9600);
    mode.c_cflag |= CLOCAL | CREAD;
    mode.c_cflag &= ~(CSTOPB | CRTSCTS);
    return tcsetattr(fd, TCSANOW, &mode) == 0;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

UnitLine::~UnitLine()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool UnitLine::openPty()
{
    int slave = -1;
    char name[256] = {};
    if (openpty(&fd_, &slave, name, nullptr, nullptr) != 0) {
        fail(systemError());
        return false;
    }
    // The mode stays with the slave after it is closed, so a reader that sets none gets the
    // bytes unchanged. The slave is then let go: only while no one holds it does the master
    // report a hang-up, which is how a reader is noticed.
    const bool raw = makeRaw(slave);
    ::close(slave);
    if (!raw || fcntl(fd_, F_SETFL, O_NONBLOCK) != 0) {
        fail(systemError());
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    return true;
}

bool UnitLine::openDevice(const QString &path)
{
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        fail(systemError());
        return false;
    }
    if (!isatty(fd_)) {
        fail(QCoreApplication::translate("UnitLine", "not a terminal device"));
        return false;
    }
    if (!makeRaw(fd_)) {
        fail(systemError());
        return false;
    }
    return true;
}

bool UnitLine::hasReader()
{
    return !(waitFor(0, 0) & POLLHUP) && !failed_;
}

void UnitLine::pause(int ms)
{
    // While no reader holds the slave, the hang-up would end every wait at once.
    if (isPty() && !hasReader()) {
        ::poll(nullptr, 0, ms);
        return;
    }
    waitFor(0, ms);
}

qsizetype UnitLine::write(const QByteArray &bytes, int ms)
{
    const short ready = waitFor(POLLOUT, ms);
    if (failed_ || (ready & POLLHUP) || !(ready & POLLOUT))
        return 0;
    const ssize_t written = ::write(fd_, bytes.constData(), bytes.size());
    if (written >= 0)
        return written;
    if (errno != EAGAIN && errno != EINTR)
        fail(systemError());
    return 0;
}

void UnitLine::letReaderFinish(const StopRequest &stopRequested)
{
    if (!isPty()) {
        tcdrain(fd_);
        return;
    }
    while (!stopRequested() && hasReader())
        pause(checkIntervalMs);
}

short UnitLine::waitFor(short events, int ms)
{
    pollfd line{fd_, events, 0};
    // A signal ends the wait early; the caller looks at what it asked for.
    if (::poll(&line, 1, ms) < 0)
        return 0;
    if (line.revents & (POLLERR | POLLNVAL))
        fail(QCoreApplication::translate("UnitLine", "the line failed"));
    else if ((line.revents & POLLHUP) && !isPty())
        fail(QCoreApplication::translate("UnitLine", "the device hung up"));
    return line.revents;
}

void UnitLine::fail(const QString &reason)
{
    failed_ = true;
    errorString_ = reason;
}
