#include "bench/feeder.h"

#include "bench/measures.h"
#include "tests/support/ptypair.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace bench {

Channel channelOfPair(qint64 pair)
{
    return Channel::ofIndex(int(pair % Channel::count));
}

namespace {
int valueOfPair(qint64 pair)
{
    // One step per round over the eight channels, through 1 to 255, so each value differs from
    // the channel's last one (a 0 would read like an unticked channel's "0").
    return 1 + static_cast<int>((pair / Channel::count) % 255);
}
} // namespace

QString readingOfPair(qint64 pair)
{
    return QString::number(valueOfPair(pair));
}

char streamByte(qint64 index)
{
    const qint64 pair = index / 2;
    return index % 2 == 0 ? channelOfPair(pair).selector() : char(valueOfPair(pair));
}

Feeder::Feeder(PtyPair &line, qint64 bytes, double bytesPerSecond)
    : line_(line), bytes_(bytes), bytesPerSecond_(bytesPerSecond)
{
}

std::unique_ptr<Feeder> Feeder::asFastAsTaken(PtyPair &line, qint64 bytes)
{
    return std::unique_ptr<Feeder>(new Feeder(line, bytes, 0));
}

std::unique_ptr<Feeder> Feeder::paced(PtyPair &line, qint64 bytes, double bytesPerSecond)
{
    auto feeder = std::unique_ptr<Feeder>(new Feeder(line, bytes, bytesPerSecond));
    feeder->writeNs_ = std::make_unique<std::atomic<qint64>[]>(bytes);
    return feeder;
}

Feeder::~Feeder()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Feeder::start()
{
    // Non-blocking, so that a full line never keeps the feeder from seeing it is to stop.
    const int fd = line_.masterFd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

bool Feeder::write(const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        if (stopping_)
            return false;
        const ssize_t n = ::write(line_.masterFd(), bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd room{line_.masterFd(), POLLOUT, 0};
            ::poll(&room, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void Feeder::run()
{
    if (bytesPerSecond_ > 0)
        runPaced();
    else
        runAsFastAsTaken();
    cpuSeconds_ = threadCpuSeconds();
    finished_ = true;
}

void Feeder::runAsFastAsTaken()
{
    // Chunks as large as a pseudo-terminal's buffer: the write blocks whenever the program is
    // behind, so the line runs exactly as fast as the program takes it.
    constexpr qint64 chunkSize = 4096;
    QByteArray chunk;
    chunk.reserve(chunkSize);
    for (qint64 sent = 0; sent < bytes_ && !failed_ && !stopping_;) {
        chunk.clear();
        for (const qint64 end = std::min(bytes_, sent + chunkSize); sent < end; ++sent)
            chunk.append(streamByte(sent));
        if (firstWriteNs_ == 0)
            firstWriteNs_ = nowNs();
        failed_ = !write(chunk);
    }
}

void Feeder::runPaced()
{
    // Each byte on its own at its due time, as the unit's UART sends them; the due times are
    // absolute, so a late wake-up never slows the rate down.
    const qint64 startNs = nowNs();
    for (qint64 index = 0; index < bytes_ && !failed_ && !stopping_; ++index) {
        sleepUntilNs(startNs + qint64(std::llround(index * 1e9 / bytesPerSecond_)));
        const qint64 writtenNs = nowNs();
        if (index == 0)
            firstWriteNs_ = writtenNs;
        writeNs_[index].store(writtenNs, std::memory_order_release);
        failed_ = !write(QByteArray(1, streamByte(index)));
    }
}

} // namespace bench
