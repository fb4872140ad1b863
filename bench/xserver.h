#pragma once

#include <QString>

#include <sys/types.h>

// A real X server for the benchmarks, so that the program's painting is measured as it is sent
// to a display and not only drawn into memory: Xvfb on a display of its own, chosen by the
// server, with DISPLAY and QT_QPA_PLATFORM pointed at it. Started before the QApplication.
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
    QString error() const { return error_; }
    pid_t pid() const { return pid_; }
    QString display() const { return display_; }

private:
    pid_t pid_ = -1;
    QString display_;
    QString error_;
};

// --x11, looked for before the QApplication parses the command line (the option itself is
// declared with the others, for --help).
bool wantsX11(int argc, char *argv[]);
const char *const x11OptionName = "x11";

} // namespace bench
