#pragma once

#include "trend/storedsummaries.h"

#include <QList>
#include <QString>

// Where the log's clock went back: the rowids of the records stamped earlier than the record
// before them (a clock set back, or the hour that daylight saving repeats). Between two turns
// the times run in order, so a time is searched for in each such run alone. Read on a
// connection of its own, from the block summaries where they tell a block's times in order and
// from the records elsewhere, and read anew only past what was read before.
class ClockTurns
{
public:
    explicit ClockTurns(const QString &path);
    ~ClockTurns();
    ClockTurns(const ClockTurns &) = delete;
    ClockTurns &operator=(const ClockTurns &) = delete;

    // Reads the records up to `last`; false when the log cannot be read.
    bool update(qint64 last, const SummaryReach &reach);
    const QList<qint64> &turns() const { return turns_; }
    // The log was emptied or replaced.
    void forget();

private:
    bool scan(qint64 from, qint64 to, int level);
    bool scanBlocks(int level, qint64 firstBlock, qint64 lastBlock);
    bool scanRecords(qint64 from, qint64 to);
    void passed(qint64 firstRowid, const QString &firstTime, const QString &lastTime);

    QString connection_;
    SummaryReach reach_;
    qint64 readTo_ = 0;
    // The time of the last record read.
    QString lastTime_;
    QList<qint64> turns_;
};
