// A slow disk for a whole program, put before the C library with LD_PRELOAD: each fsync() and
// fdatasync() takes DAQ_SLOW_SYNC_MS milliseconds more than the disk's own, or what a program
// that knows of it set later with daqSetSlowSyncMs().
#include <atomic>
#include <cstdlib>

#include <dlfcn.h>
#include <time.h>

namespace {
std::atomic<long> &delayMs()
{
    static std::atomic<long> delay = [] {
        const char *setting = std::getenv("DAQ_SLOW_SYNC_MS");
        return setting ? std::atol(setting) : 0L;
    }();
    return delay;
}

void waitForTheSlowDisk()
{
    const long ms = delayMs();
    timespec delay{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&delay, &delay) != 0) {
    }
}

template <typename Sync> Sync next(const char *name)
{
    return reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" void daqSetSlowSyncMs(long ms)
{
    delayMs() = ms;
}

extern "C" int fsync(int descriptor)
{
    static const auto real = next<int (*)(int)>("fsync");
    waitForTheSlowDisk();
    return real(descriptor);
}

extern "C" int fdatasync(int descriptor)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    waitForTheSlowDisk();
    return real(descriptor);
}
