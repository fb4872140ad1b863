#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a shutdown, `systemctl stop`, Ctrl+C in the terminal, a logout)
// brought to the event loop: the handler only writes the signal's number to a pipe of its own,
// and received() comes from the event loop once it reads it, so the program's end runs as
// after any other request. One object at a time; the signals' handlers before it come back
// when it is destroyed.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *notifier_ = nullptr;
};
