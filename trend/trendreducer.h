#pragma once

#include "trend/channels.h"
#include "trend/storedsummaries.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A channel's lowest and highest reading over some records; empty when none had a reading.
struct ReadingSpan {
    int min = -1;
    int max = -1;

    bool isEmpty() const { return min < 0; }
    void include(const ReadingSpan &other);
    bool operator==(const ReadingSpan &) const = default;
};

// What a pixel column of the plot shows: the records with rowids from..to (both included), the
// first of them that is stored, its time as stored, the last one's rowid, how many there are,
// and each channel's span over them.
struct TrendColumn {
    qint64 from = 0;
    qint64 to = 0;
    std::optional<qint64> firstRowid;
    QString firstDateTime;
    std::array<ReadingSpan, TrendChannels::count> spans;
    qint64 lastRowid = 0;
    qint64 records = 0;
    // False while some of its records are still being reduced: then it shows those reduced so
    // far, or else its first record, and lastRowid and records take every rowid to be stored.
    bool complete = true;
};

// Reduces a range of rows of the log to a few hundred columns in SQL, so that the viewer holds
// only what the plot's width can show, however long the log. A range of many rows per column is
// made of blocks of blockRecords rows, each reduced once and kept; a narrower one is reduced
// column by column, and the columns the log had filled are kept until the next reduction. Work
// of many rows is shared out over threads, each on a connection of its own. Blocks of more rows
// than a moment's work are reduced behind the caller's back, spread over the whole range first
// and filled in after, so that a long log shows at once, coarse, and refines as they come.
class TrendReducer : public QObject
{
    Q_OBJECT

public:
    explicit TrendReducer(const QString &path, qint64 blockRecords = 256,
                          QObject *parent = nullptr);
    ~TrendReducer() override;
    TrendReducer(const TrendReducer &) = delete;
    TrendReducer &operator=(const TrendReducer &) = delete;

    // The log's rowids now run first..last; kept blocks go when `first` moved (a new log).
    void setExtent(qint64 first, qint64 last);
    void forget();
    // The rowids at which the readings are told under other settings: no column holds records
    // from both sides of one.
    void setCuts(const QList<qint64> &rowids) { cuts_ = rowids; }
    const QList<qint64> &cuts() const { return cuts_; }

    // The rows from..to in about `columns` columns of equal rows, in order; the first may begin
    // before `from` and the last end after `to`. A column across a cut comes as its two parts.
    // Empty, with error() set, when the log cannot be read.
    QList<TrendColumn> reduce(qint64 from, qint64 to, int columns);
    // A column for each run of rowids bounds[i] to bounds[i + 1] - 1 that holds a record, in
    // order, one across a cut as its two parts, as a column of the plot holds the records of
    // its time: from the block summaries
    // wherever they lie wholly inside a column, else from the records. Empty, with error()
    // set, when the log cannot be read.
    QList<TrendColumn> reduceBetween(const QList<qint64> &bounds);
    // The rows of from..to that no block summary holds: what reduceBetween() reads one by one.
    qint64 unsummarized(qint64 from, qint64 to) const { return reach_.unsummarized(from, to); }
    const SummaryReach &reach() const { return reach_; }
    QString error() const { return error_; }
    // Blocks are being reduced on other threads; refined() tells when more of them are in.
    bool isRefining() const { return pendingBlocks_ > 0; }

signals:
    // At most every refineIntervalMs, and when the last pending block is in.
    void refined();

private:
    enum class BlockState { Missing, Pending, Kept };
    struct Block {
        BlockState state = BlockState::Missing;
        bool summarized = false;
        TrendColumn summary;
    };
    // What the threads of one round of refinement hand back, until the log is replaced.
    struct Refinement {
        std::atomic<bool> cancelled = false;
        std::mutex lock;
        QList<TrendColumn> done;
        QList<TrendColumn> failed;
        QString error;
    };

    qint64 blockIndex(qint64 rowid) const { return (rowid - first_) / blockRecords_; }
    qint64 blockStart(qint64 index) const { return first_ + index * blockRecords_; }
    bool fromBlocks(QList<TrendColumn> &columns);
    bool byColumns(qint64 rowsPerColumn, QList<TrendColumn> &columns);
    bool summarize(QList<TrendColumn> &ranges);
    bool splitAtCuts(QList<TrendColumn> &columns);
    void keep(const TrendColumn &summary);
    void refine(const QList<TrendColumn> &blocks);
    void takeRefined();
    // Columns not reduced yet stand for now for their first record.
    void sample(QList<TrendColumn *> columns);
    void stopRefining();

    QString path_;
    qint64 blockRecords_;
    // The connection of the thread that calls reduce(), for work too small to share out.
    QString connection_;
    qint64 first_ = 0;
    qint64 last_ = 0;
    // How far the log's block summaries reach, read again with each new extent.
    SummaryReach reach_;
    // The reader of a little work on connection_, its statements prepared once for every poll.
    std::unique_ptr<SummaryReader> ownReader_;
    QList<qint64> cuts_;
    std::vector<Block> blocks_;
    // The columns of the last reduction of few rows per column that the log had filled.
    qint64 keptRowsPerColumn_ = 0;
    QHash<qint64, TrendColumn> keptColumns_;
    QString error_;
    QThreadPool pool_;
    std::shared_ptr<Refinement> refinement_;
    qint64 pendingBlocks_ = 0;
    QTimer refinedLater_;
};
