#pragma once

#include "logging/logreader.h"
#include "logging/logrecords.h"

#include <QObject>
#include <QTest>

#include <optional>

// The log reader answers through the event loop; these wait for its answers, as the grid does.

// What the reader's open found; none when it found nothing or did not answer in time.
inline std::optional<LogReader::Opening> openedReader(LogReader &reader)
{
    std::optional<std::optional<LogReader::Opening>> answer;
    const QMetaObject::Connection connection = QObject::connect(
        &reader, &LogReader::opened,
        [&answer](const std::optional<LogReader::Opening> &opening) { answer = opening; });
    reader.open();
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 30000))
        qWarning("The log reader did not answer its open");
    QObject::disconnect(connection);
    return answer ? *answer : std::nullopt;
}

// The records of a page the reader read; none when it did not answer in time.
inline std::optional<std::vector<RecordQueries::Record>> pageOf(LogReader &reader, qint64 from,
                                                                int limit, bool byPosition = false)
{
    static quint64 requests = 0;
    const LogReader::PageRequest request{++requests, from, limit, byPosition};
    std::optional<std::vector<RecordQueries::Record>> answer;
    const QMetaObject::Connection connection = QObject::connect(
        &reader, &LogReader::pageRead,
        [&answer, id = request.id](const LogReader::PageRequest &read,
                                   const std::vector<RecordQueries::Record> &records) {
            if (read.id == id)
                answer = records;
        });
    reader.readPage(request);
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 30000))
        qWarning("The log reader did not answer for a page");
    QObject::disconnect(connection);
    return answer;
}

// The serials of records as the reader reads them.
inline QStringList serialsOf(const std::optional<std::vector<RecordQueries::Record>> &records)
{
    QStringList serials;
    for (const RecordQueries::Record &record :
         records.value_or(std::vector<RecordQueries::Record>()))
        serials << record.texts.value(0);
    return serials;
}

// A field of a record of the grid once its page has come.
inline QString readText(const LogRecords &records, qint64 record, int field)
{
    // Each look asks for its page again should it have gone meanwhile (a fill made anew).
    const auto read = [&] {
        records.text(record, field);
        return records.isRead(record);
    };
    if (!QTest::qWaitFor(read, 30000))
        qWarning("The page of record %lld did not come", record);
    return records.text(record, field);
}
