#pragma once

#include <QString>

#include <sys/types.h>

// A real X server for the benchmarks, so that the program's painting is measured as it is sent
// to a display and not only drawn into memory: Xvfb on a display of its own, chosen by the
// server, or one already running (with its window manager), with DISPLAY and QT_QPA_PLATFORM
// pointed at it. Started or joined before the QApplication.
namespace bench {

class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // False when Xvfb is not installed or does not come up; error() says why.
    bool start();
    // The server already running on `display` (":N"), its process found by its lock file; it
    // is left running at the end.
    bool join(const QString &display);
    QString error() const { return error_; }
    pid_t pid() const { return pid_; }
    QString display() const { return display_; }

private:
    // Where it is on the display: point the programs at it.
    void useDisplay(const QString &display);

    pid_t pid_ = -1;
    bool started_ = false;
    QString display_;
    QString error_;
};

// --x11, or --x11-display :N, looked for before the QApplication parses the command line (the
// options themselves are declared with the others, for --help).
bool wantsX11(int argc, char *argv[]);
const char *const x11OptionName = "x11";
// The display that --x11-display names; empty without it.
QString x11DisplayOf(int argc, char *argv[]);
const char *const x11DisplayOptionName = "x11-display";

} // namespace bench
