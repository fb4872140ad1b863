#pragma once

#include "logging/lognavigator.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// A navigator over a log of any length that no file holds: it opens a real log file, empty,
// for the table's fields, and makes up the records, rowids 1 to `records` at the open and any
// stored since. Record r has the serial r and the reading (r - 1) % 255 + 1 on every channel,
// so that neighbouring rows differ.
class StandInLog : public LogNavigator
{
public:
    StandInLog(const QString &emptyLog, qint64 records)
        : LogNavigator(emptyLog), atOpen_(records), stored_(records)
    {
    }

    // Stores `records` more, as a writer does; returns the rowid of the first.
    qint64 store(qint64 records)
    {
        stored_ += records;
        return stored_ - records + 1;
    }

    static int readingOf(qint64 rowid) { return int((rowid - 1) % 255 + 1); }

    qint64 recordCount() const override { return atOpen_; }
    qint64 firstRowid() const override { return 1; }

    std::vector<QStringList> fetchFromRowid(qint64 from, int limit) const override
    {
        std::vector<QStringList> records;
        for (qint64 rowid = std::max<qint64>(from, 1); rowid <= stored_ && limit > 0;
             ++rowid, --limit) {
            QStringList texts = {QString::number(rowid), QStringLiteral("2026-03-14 15:09:26.535")};
            for (int channel = 0; channel < 8; ++channel)
                texts << QString::number(readingOf(rowid));
            records.push_back(texts);
        }
        return records;
    }

private:
    qint64 atOpen_;
    qint64 stored_;
};
