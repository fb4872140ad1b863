#pragma once

#include "logging/logfile.h"
#include "logging/logreader.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// A reader over a log of any length that no file holds: it makes up the records, rowids 1 to
// `records` at the open and any stored since, and answers pages through the event loop as the
// reader does. Record r has the serial r and the reading (r - 1) % 255 + 1 on every channel, so
// that neighbouring rows differ.
class StandInLog : public LogReader
{
public:
    StandInLog(const QString &emptyLog, qint64 records)
        : LogReader(emptyLog), atOpen_(records), stored_(records)
    {
    }

    // What an open of the log finds.
    Opening opening() const { return {LogFile::fieldNames(), {1, atOpen_, textsOf(atOpen_)}, {}}; }

    // Stores `records` more, as a writer does; returns the rowid of the first.
    qint64 store(qint64 records)
    {
        stored_ += records;
        return stored_ - records + 1;
    }

    static int readingOf(qint64 rowid) { return int((rowid - 1) % 255 + 1); }

    void readPage(const PageRequest &request) override
    {
        std::vector<RecordQueries::Record> records;
        const qint64 first = request.byPosition ? request.from + 1 : request.from;
        for (qint64 rowid = std::max<qint64>(first, 1);
             rowid <= stored_ && rowid < first + request.limit; ++rowid)
            records.push_back({rowid, textsOf(rowid)});
        answer([this, request, records] { emit pageRead(request, records); });
    }

private:
    static QStringList textsOf(qint64 rowid)
    {
        QStringList texts = {QString::number(rowid), QStringLiteral("2026-03-14 15:09:26.535")};
        for (int channel = 0; channel < 8; ++channel)
            texts << QString::number(readingOf(rowid));
        return texts;
    }

    qint64 atOpen_;
    qint64 stored_;
};
