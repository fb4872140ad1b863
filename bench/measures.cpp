#include "bench/measures.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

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

double cpuSecondsOfProcess(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name in parentheses may hold blanks; the fields after it are numbers, utime
    // and stime the 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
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
    const bool met = relation == Goal::AtLeast  ? figure >= goal
                     : relation == Goal::AtMost ? figure <= goal
                                                : figure < goal;
    const char *sign = relation == Goal::AtLeast ? ">=" : relation == Goal::AtMost ? "<=" : "<";
    std::printf("  %-44s %12.3f %-3s goal %s %g: %s\n", what, figure, unit, sign, goal,
                met ? "met" : "NOT MET");
    return met;
}

} // namespace bench
