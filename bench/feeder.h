#pragma once

#include "acquisition/channelreadings.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class PtyPair;

// The acquisition unit's side of the line in the benchmarks: its stream of bytes, and a thread
// that writes it to the master end of a pseudo-terminal.
namespace bench {

// The unit's stream: selector and value pairs over the eight channels in turn. Byte 2k is the
// selector of pair k, byte 2k + 1 its value: never 0, and never the value the channel had
// before, so every value changes its reading label.
char streamByte(qint64 index);
Channel channelOfPair(qint64 pair);
QString readingOfPair(qint64 pair);

// The far end of the line on a thread of its own: writes the first `bytes` bytes of the
// stream, either as fast as the line takes them or paced at a fixed byte rate. Destroying it
// stops it, even while the program has stopped reading.
class Feeder
{
public:
    static std::unique_ptr<Feeder> asFastAsTaken(PtyPair &line, qint64 bytes);
    // Keeps the time of each write, so that a reading can be traced back to its byte.
    static std::unique_ptr<Feeder> paced(PtyPair &line, qint64 bytes, double bytesPerSecond);
    ~Feeder();

    void start();
    bool isFinished() const { return finished_; }
    bool failed() const { return failed_; }
    qint64 firstWriteNs() const { return firstWriteNs_; }
    // Only when paced, and only for bytes already written.
    qint64 writeNs(qint64 index) const { return writeNs_[index].load(std::memory_order_acquire); }
    // The feeder thread's own CPU time, once finished: not the program's.
    double cpuSeconds() const { return cpuSeconds_; }

private:
    Feeder(PtyPair &line, qint64 bytes, double bytesPerSecond);
    void run();
    void runAsFastAsTaken();
    void runPaced();
    bool write(const QByteArray &bytes);

    PtyPair &line_;
    const qint64 bytes_;
    const double bytesPerSecond_;
    std::unique_ptr<std::atomic<qint64>[]> writeNs_;
    std::atomic<qint64> firstWriteNs_ = 0;
    std::atomic<bool> finished_ = false;
    std::atomic<bool> failed_ = false;
    std::atomic<bool> stopping_ = false;
    double cpuSeconds_ = 0;
    std::thread thread_;
};

} // namespace bench
