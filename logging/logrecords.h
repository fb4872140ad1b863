#pragma once

#include "logging/channelsettingstable.h"
#include "logging/logreader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <vector>

// The records that the grid fg shows, in rowid order, with the field names they are shown
// under: the stored records asked of the log reader a page at a time as they are shown, so the
// program's memory does not grow with the log and the window's thread never waits for the disk.
// A record whose page has not come yet reads as blank until textsChanged() tells it has. How
// they are drawn, under a header row and above a blank row for the next record, is its view's.
//
// Records count in 64 bits: at 960 records a second a log passes the 2^31 of an int after
// 26 days.
class LogRecords : public QObject
{
    Q_OBJECT
public:
    static constexpr int fields = 10;
    // Before a fill, and when the reader cannot open the table: blank records, so that the
    // next one logged is the nineteenth.
    static constexpr qint64 unfilledCount = 18;

    explicit LogRecords(QObject *parent = nullptr);
    ~LogRecords() override;

    qint64 count() const { return count_; }
    // The names of the ten fields; none before the first fill.
    QStringList fieldNames() const { return fieldNames_; }
    // The text of one field of record `record` (0 is the first); empty for a blank record, and
    // for one not read yet, whose page it asks the reader for.
    QString text(qint64 record, int field) const;
    // Whether text() tells the record as stored: it is blank, or its page has come.
    bool isRead(qint64 record) const;
    // What the grid heads a field with: once the log keeps channel settings, a reading's field
    // by its channel's label under the settings of the newest record; else by its name.
    QString heading(int field) const;
    // A field as the grid shows it: once the log keeps channel settings, a reading as the
    // dashboard shows it under the settings in force at its record; else the stored text.
    QString shownText(qint64 record, int field) const;

    // The fill at the reader's open: the field names and one record for each stored one, read
    // from the reader as they are shown. The reader must outlive this. Should the reader's
    // count find fewer records than the open told, the records are filled again from its count.
    void bind(LogReader &reader, const LogReader::Opening &opening);
    // `count` records with the rowids firstRowid on are now stored after the last one shown,
    // asked of the reader where they are in sight; with no reader, they are blank.
    void appendStored(qint64 firstRowid, qint64 count);
    // The log was emptied: no records are left. The field names stay.
    void clear();
    // The oldest records, those with rowids below firstKeptRowid, `count` of them, were deleted
    // to keep the log within its budget: the others move up in their place. Records already
    // gone from here (a fill made after the delete) are not dropped twice.
    void dropBefore(qint64 firstKeptRowid, qint64 count);

signals:
    // Records first to first + count - 1 came at the end.
    void appended(qint64 first, qint64 count);
    // Any record and field name may have changed, and so may the count: a fill, or a clear.
    void refilled();
    // The first `count` records went; record r + count is now record r.
    void droppedFirst(qint64 count);
    // The reader's count found fewer records than the fill showed: they are filled again.
    void recounted();
    // Records first to first + count - 1 read otherwise now: their page came, or the settings
    // that show them changed.
    void textsChanged(qint64 first, qint64 count);
    // The headings changed with the settings of records that came at the end.
    void headingsChanged();

private:
    // Records firstRecord .. firstRecord + length - 1 are stored ones in rowid order, found by
    // rowid (first is the rowid of firstRecord) or, in a table whose rowids have gaps, by
    // position among the stored records (first is the position of firstRecord).
    struct Run {
        qint64 firstRecord;
        qint64 first;
        qint64 length;
        bool byPosition;
        qint64 end() const { return firstRecord + length; }
    };
    // The texts of pageRecords records from firstRecord on, as the reader's answers bring them:
    // those to requests from firstRequest on, `awaited` of them still to come.
    struct Page {
        qint64 firstRecord;
        std::vector<QStringList> records;
        quint64 lastUse;
        quint64 firstRequest;
        int awaited;
    };
    static constexpr int pageRecords = 256;
    static constexpr int cachedPages = 8;

    void takeCount(qint64 counted);
    void takeSettings(const QList<ChannelSettingsTable::Change> &changes);
    void takePage(const LogReader::PageRequest &request,
                  const std::vector<RecordQueries::Record> &records);
    // The record (in the fill's numbering) that a record of an answer is read for, if any.
    std::optional<qint64> placeOf(const LogReader::PageRequest &request, qint64 position,
                                  qint64 rowid) const;
    const Run *runAt(qint64 record) const;
    Page *cachedPage(qint64 record) const;
    const Page &pageOf(qint64 record) const;
    // Asks for the records from..from + count - 1 of the page, all in one run.
    void ask(Page &page, const Run &run, qint64 from, qint64 count) const;
    void askPage(Page &page) const;

    QPointer<LogReader> reader_;
    qint64 count_ = unfilledCount;
    QStringList fieldNames_;
    int serialField_ = -1;
    std::array<std::optional<Channel>, fields> channelOfField_;
    QList<ChannelSettingsTable::Change> settingsChanges_;
    // Records dropped from the front since the fill: runs and pages number the records as the
    // fill did, so record r is record r + dropped_ of theirs.
    qint64 dropped_ = 0;
    std::vector<Run> runs_; // in record order, not overlapping
    // Records of the open as their rowids' extent tells them, to be corrected should the
    // reader's count find fewer; 0 when there is nothing to correct.
    qint64 extentCount_ = 0;
    mutable std::vector<Page> cache_;
    mutable quint64 useCount_ = 0;
    mutable quint64 requests_ = 0; // pages asked for: answers to those before a page are not its
    mutable std::map<quint64, qint64> asked_; // each request awaited, by id: its page
};
