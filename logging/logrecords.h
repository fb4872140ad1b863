#pragma once

#include "logging/channelsettingstable.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class LogNavigator;

// The records that the grid fg shows, in rowid order, with the field names they are shown
// under: the stored records read back from the navigator a page at a time, so the program's
// memory does not grow with the log. How they are drawn, under a header row and above a blank
// row for the next record, is its view's.
//
// Records count in 64 bits: at 960 records a second a log passes the 2^31 of an int after
// 26 days.
class LogRecords : public QObject
{
    Q_OBJECT
public:
    static constexpr int fields = 10;
    // Before a fill, and when the navigator cannot open its table: blank records, so that the
    // next one logged is the nineteenth.
    static constexpr qint64 unfilledCount = 18;

    explicit LogRecords(QObject *parent = nullptr);
    ~LogRecords() override;

    qint64 count() const { return count_; }
    // The names of the ten fields; none before the first fill.
    QStringList fieldNames() const { return fieldNames_; }
    // The text of one field of record `record` (0 is the first); empty for a blank record.
    QString text(qint64 record, int field) const;
    // What the grid heads a field with: once the log keeps channel settings, a reading's field
    // by its channel's label under the settings of the newest record; else by its name.
    QString heading(int field) const;
    // A field as the grid shows it: once the log keeps channel settings, a reading as the
    // dashboard shows it under the settings in force at its record; else the stored text.
    QString shownText(qint64 record, int field) const;

    // The fill at open: the field names and one record for each stored one. The navigator must
    // outlive this. Should the navigator's count find fewer records than it told at first, the
    // records are filled again from its count.
    void bind(const LogNavigator &navigator);
    // `count` records with the rowids firstRowid on are now stored after the last one shown,
    // read back from the store; with no store to read them from, they are blank.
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
    // The navigator's count found fewer records than the fill showed: they are filled again.
    void recounted();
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
    // The texts of pageRecords records from firstRecord on, as read from the store.
    struct Page {
        qint64 firstRecord;
        std::vector<QStringList> records;
        quint64 lastUse;
    };
    static constexpr int pageRecords = 256;
    static constexpr int cachedPages = 8;

    void takeCount();
    // Reads the settings that the log keeps; true when the headings changed with them.
    bool readSettings();
    const Run *runAt(qint64 record) const;
    Page *cachedPage(qint64 record) const;
    const Page &pageOf(qint64 record) const;
    void fillPage(Page &page) const;

    const LogNavigator *navigator_ = nullptr;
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
    // navigator's count find fewer; 0 when there is nothing to correct.
    qint64 extentCount_ = 0;
    mutable std::vector<Page> cache_;
    mutable quint64 useCount_ = 0;
};
