#pragma once

#include "acquisition/channel.h"
#include "logging/commitcompanion.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>

struct sqlite3_stmt;

// The table daq_blocks beside daq: for each block of records, at a few sizes, each channel's
// lowest and highest reading, the records it holds and the times of its first and last, so that
// a reader draws a long span from about as many rows as it has pixel columns. A block of level
// L holds the rowids block * recordsAt(L) + 1 to (block + 1) * recordsAt(L), and is written once
// the log holds its last rowid: a reader takes the records after the last block from daq itself.
// Kept by the log's writer with the records' own commits; what it has not built yet (a log made
// before it, rows that another program appended) it builds in small steps, oldest first. The
// table is made with the first block, so a log of fewer records is left as it was.
class BlockSummaries : public CommitCompanion
{
public:
    static constexpr int levels = 3;
    // 256, 4,096 and 65,536 records: each level's block is sixteen of the level below.
    static constexpr qint64 recordsAt(int level) { return qint64(256) << (4 * level); }
    static constexpr qint64 blocksPerParent = 16;
    // At most this many records summarized in one transaction: about 8 ms of work, so that a
    // commit of the line's records waits for the building no longer than for its own gap.
    static constexpr qint64 recordsPerStep = 4096;

    static const QString &tableName();
    // The fields that hold a channel's lowest and highest reading in a block.
    static QString minField(Channel channel);
    static QString maxField(Channel channel);

    ~BlockSummaries() override;

    bool opened(sqlite3 *log, QString *reason) override;
    bool store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
               QString *reason) override;
    bool clear(sqlite3 *log, QString *reason) override;
    bool pruned(sqlite3 *log, qint64 firstKeptRowid, QString *reason) override;
    void rolledBack() override;
    void closing() override;
    bool isBehind() const override { return behind_; }
    bool catchUp(sqlite3 *log, QString *reason) override;

    // How far the building has come, for a progress bar: records summarized at the finest
    // level, of the records that the log held when last seen. Read from any thread.
    qint64 summarizedRecords() const { return summarized_; }
    qint64 loggedRecords() const { return logged_; }

private:
    struct Finalize {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    // Builds the blocks that the rowids up to lastRowid complete, at most recordsPerStep records.
    bool build(sqlite3 *log, qint64 lastRowid, QString *reason);
    bool readNext(sqlite3 *log, QString *reason);
    bool buildBlock(sqlite3 *log, int level, qint64 block, QString *reason);
    void forgetStatements();

    std::array<Statement, levels> builders_;
    // The next block to build at each level, known once read in the open transaction.
    std::array<qint64, levels> next_{};
    bool nextKnown_ = false;
    bool hasTable_ = false;
    std::atomic<bool> behind_ = false;
    std::atomic<qint64> summarized_ = 0;
    std::atomic<qint64> logged_ = 0;
};
