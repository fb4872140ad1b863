#include "bench/xserver.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

bool wantsX11(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x11") == 0 || std::strcmp(argv[i], "-x11") == 0)
            return true;
    }
    return !x11DisplayOf(argc, argv).isEmpty();
}

QString x11DisplayOf(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--x11-display") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return {};
}

bool XServer::join(const QString &display)
{
    // The X server writes its process id into /tmp/.X<N>-lock as ten characters of text.
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display.mid(1)));
    bool read = false;
    if (display.startsWith(u':') && lock.open(QIODevice::ReadOnly))
        pid_ = pid_t(lock.readAll().trimmed().toInt(&read));
    if (!read || pid_ <= 0) {
        error_ = QStringLiteral("no X server runs on %1").arg(display);
        return false;
    }
    useDisplay(display);
    return true;
}

void XServer::useDisplay(const QString &display)
{
    display_ = display;
    setenv("DISPLAY", qPrintable(display_), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

bool XServer::start()
{
    const QByteArray xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toLocal8Bit();
    if (xvfb.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    // The server picks a free display and writes its number to the pipe once it takes clients.
    int ready[2];
    if (pipe(ready) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    pid_ = fork();
    started_ = pid_ > 0;
    if (pid_ == 0) {
        close(ready[0]);
        const QByteArray fd = QByteArray::number(ready[1]);
        execl(xvfb.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
              "1280x1024x24", "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (pid_ < 0) {
        close(ready[0]);
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QByteArray number;
    for (char c = 0; !number.endsWith('\n');) {
        pollfd readable{ready[0], POLLIN, 0};
        if (poll(&readable, 1, 10000) <= 0 || read(ready[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(ready[0]);
    if (!number.endsWith('\n')) {
        error_ = QStringLiteral("Xvfb did not come up within 10 s");
        return false;
    }
    useDisplay(QStringLiteral(":%1").arg(QString::fromLatin1(number.trimmed())));
    return true;
}

XServer::~XServer()
{
    if (!started_)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

} // namespace bench
