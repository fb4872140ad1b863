#pragma once

#include <QDateTime>

#include <limits>

// The local wall clock that stamps the records. Looking up the offset from UTC re-reads the
// system's time zone each time, so it is looked up once per UTC second and reused for every
// reading within it; zones change their offset only on whole seconds.
class LocalClock
{
public:
    QDateTime operator()() { return at(QDateTime::currentMSecsSinceEpoch()); }
    QDateTime at(qint64 msecsSinceEpoch);

private:
    qint64 offsetSecond_ = std::numeric_limits<qint64>::min(); // the UTC second of offset_
    int offset_ = 0;                                           // seconds ahead of UTC
};
