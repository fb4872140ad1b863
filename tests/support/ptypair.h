#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair in raw mode: the slave end stands in for a serial device, the master
// end is the far side of the line (the acquisition unit).
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Writes every byte to the master end, waiting while the line is full.
    bool write(const QByteArray &bytes);
    // Reads what waits on the master end (what a program wrote to the slave), without waiting.
    QByteArray readAvailable();
    // Closing the master hangs up the slave end, as unplugging a serial device does.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1; // held open so that the slave end never hangs up by itself
    QString slavePath_;
};
