#pragma once

#include <QApplication>
#include <QString>

// The benchmarks' application object. It times the handling of every event on the UI thread:
// while one event is handled (a long paint, a page of the grid read from the log, a round trip
// to the X server) no click, key or repaint is served, so the longest handling is the longest
// the operator could have waited.
namespace bench {

class StallTimingApplication : public QApplication
{
public:
    StallTimingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Forgets the stalls so far: the next ones are measured from here.
    void resetStalls();
    // The longest handling of one event since the last reset, in milliseconds, when it ended
    // (on bench::nowNs()'s clock) and what it was ("SockAct to QSocketNotifier").
    double longestStallMs() const { return longestNs_ / 1e6; }
    qint64 longestStallEndNs() const { return longestEndNs_; }
    QString longestStallEvent() const { return longestEvent_; }

private:
    int depth_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestEndNs_ = 0;
    QString longestEvent_;
};

} // namespace bench
