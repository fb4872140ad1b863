#pragma once

#include <QtGlobal>

// How much of the log is kept: the records of the last keepDays days, at most keepBytes of the
// file, or both; 0 for either bound means no bound. With neither, every record is kept.
struct DiskBudget {
    int keepDays = 0;
    qint64 keepBytes = 0;

    bool keepsEverything() const { return keepDays <= 0 && keepBytes <= 0; }
    bool operator==(const DiskBudget &) const = default;

    // A day at the line rate: 960 receipts a second of about 57 bytes each, 4.7 GB. A disk with
    // less free room than this may fill before anyone looks at it again.
    static constexpr qint64 lineRateDayBytes = 960LL * 86400 * 57;
    // The oldest records go in batches of this many, each its own short transaction between
    // two commits: a few milliseconds of the write lock, about 57 KB of the file. Before a
    // larger commit, a batch as large as the commit makes room for it.
    static constexpr int pruneBatch = 1024;
};
