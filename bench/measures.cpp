#include "bench/measures.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace bench {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntilNs(qint64 dueNs)
{
    const timespec due{time_t(dueNs / 1000000000), long(dueNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // The kernel counts in KiB; the goals are in MB of 10^6 bytes.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() * 1024 / 1e6;
    }
    return -1;
}

namespace {
double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

double processCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_SELF);
}

double threadCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_THREAD);
}

Spread spreadOfNs(std::vector<qint64> durations)
{
    if (durations.empty())
        return {};
    std::sort(durations.begin(), durations.end());
    // Nearest rank: the smallest duration that at least p of all durations do not exceed.
    const auto at = [&](double p) {
        const auto rank = static_cast<size_t>(std::ceil(p * double(durations.size())));
        return durations[std::max<size_t>(rank, 1) - 1] / 1e6;
    };
    return {at(0.50), at(0.99), durations.back() / 1e6};
}

bool reportGoal(const char *what, double figure, Goal relation, double goal, const char *unit)
{
    const bool met = relation == Goal::AtLeast ? figure >= goal : figure < goal;
    std::printf("  %-40s %12.3f %-10s goal %s %g: %s\n", what, figure, unit,
                relation == Goal::AtLeast ? ">=" : "<", goal, met ? "met" : "NOT MET");
    return met;
}

} // namespace bench
