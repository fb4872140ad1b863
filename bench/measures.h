#pragma once

#include <QtGlobal>

#include <vector>

// What the benchmarks measure and how they report it: the monotonic clock, this process's
// resources, the spread of a set of durations, and a figure against its goal.
namespace bench {

// Nanoseconds on the monotonic clock, comparable between threads, and a sleep until such a time.
qint64 nowNs();
void sleepUntilNs(qint64 dueNs);

// This process: resident memory, and CPU time (user + system) of all its threads; then of the
// calling thread alone.
double residentMB();
double processCpuSeconds();
double threadCpuSeconds();
// CPU time of another process of this machine (a child, the X server), read from /proc, to the
// kernel's clock tick (a hundredth of a second here); negative when it is gone.
double cpuSecondsOfProcess(qint64 pid);

// p50, p99 and max of a set of durations, in milliseconds.
struct Spread {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};
Spread spreadOfNs(std::vector<qint64> durations);

// One line of the report: a figure against its goal; true when the goal is met.
enum class Goal { AtLeast, AtMost, Below };
bool reportGoal(const char *what, double figure, Goal relation, double goal, const char *unit);

} // namespace bench
