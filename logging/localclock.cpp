#include "logging/localclock.h"

namespace {
qint64 secondOf(qint64 msecsSinceEpoch)
{
    // Rounds down for times before 1970 too.
    return msecsSinceEpoch / 1000 - (msecsSinceEpoch % 1000 < 0 ? 1 : 0);
}
} // namespace

QDateTime LocalClock::at(qint64 msecsSinceEpoch)
{
    const qint64 second = secondOf(msecsSinceEpoch);
    if (second != offsetSecond_) {
        offset_ = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).offsetFromUtc();
        offsetSecond_ = second;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offset_);
}
