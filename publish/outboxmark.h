#pragma once

#include "logging/commitcompanion.h"

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <optional>

// How far the broker has acknowledged the log, kept in the log's table mqtt_acknowledged and
// written with the writer's commits, so that it costs no sync of its own and, after any stop,
// publishing resumes after the last record the broker had. Its generation counts the log's
// Delete All: the serials then start again at 1, and a consumer tells a new record 1 from a
// repeat by it. A log never published to has no such table; it is made with the first commit
// while publishing is on, and publishing starts with the records of that commit.
class OutboxMark : public CommitCompanion
{
public:
    inline static const char *const tableName = "mqtt_acknowledged";
    // The position rides with a commit at most this often: a page of its own in every one of
    // the writer's fifty commits a second would cost more than publishing itself, and after a
    // stop at most a second's records go to the broker once more.
    static constexpr int keepEveryMs = 1000;

    // Where the broker stands: after the record with this rowid and serial, in this generation.
    struct Position {
        qint64 generation = 1;
        qint64 rowid = 0;
        qint64 serial = 0;
        bool operator==(const Position &) const = default;
    };

    // Publishing on: the table is made with the next commit when the log lacks it.
    void setPublishing(bool on) { publishing_ = on; }
    // Where the log stands: none until the log has been opened with the table, or made it.
    std::optional<Position> position() const;
    // The broker has the records up to `position`; kept with the next commit. A position of a
    // generation other than the log's (one sent before a Delete All) is ignored.
    void acknowledge(const Position &position);

    bool opened(sqlite3 *log, QString *reason) override;
    bool store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
               QString *reason) override;
    bool clear(sqlite3 *log, QString *reason) override;
    void rolledBack() override;
    void closing() override;

private:
    bool write(sqlite3 *log, const Position &position, QString *reason);

    std::atomic<bool> publishing_ = false;
    mutable QMutex lock_;
    std::optional<Position> position_; // what the broker has, as far as told
    std::optional<Position> written_;  // what the log holds
    QElapsedTimer writtenAt_;          // since the log took it
    // Before the transaction that store() or clear() wrote in, to be taken back should it fail.
    std::optional<Position> positionBefore_;
    std::optional<Position> writtenBefore_;
};
