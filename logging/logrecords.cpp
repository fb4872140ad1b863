#include "logging/logrecords.h"

#include "logging/logfile.h"
#include "logging/lognavigator.h"

#include <algorithm>

LogRecords::LogRecords(QObject *parent) : QObject(parent) {}

LogRecords::~LogRecords() = default;

QString LogRecords::text(qint64 record, int field) const
{
    if (record < 0 || record >= count_ || field < 0 || field >= fields)
        return {};
    // Runs and pages count from the first record of the fill, those dropped since included.
    const qint64 filled = record + dropped_;
    if (!runAt(filled))
        return {};
    const Page &page = pageOf(filled);
    const QStringList &texts = page.records[filled - page.firstRecord];
    return field < texts.size() ? texts[field] : QString();
}

QString LogRecords::heading(int field) const
{
    if (field < 0 || field >= fields)
        return {};
    const std::optional<Channel> channel = channelOfField_[std::size_t(field)];
    if (settingsChanges_.isEmpty() || !channel)
        return fieldNames_.value(field);
    return settingsChanges_.last().settings[*channel].label();
}

QString LogRecords::shownText(qint64 record, int field) const
{
    const QString stored = text(record, field);
    const std::optional<Channel> channel =
        field >= 0 && field < fields ? channelOfField_[std::size_t(field)] : std::nullopt;
    if (settingsChanges_.isEmpty() || !channel || stored.isEmpty())
        return stored;
    const qint64 serial = text(record, serialField_).toLongLong();
    return ChannelSettingsTable::settingsAt(settingsChanges_, serial)[*channel].shownText(stored);
}

bool LogRecords::readSettings()
{
    QStringList headingsBefore;
    for (int field = 0; field < fields; ++field)
        headingsBefore << heading(field);
    settingsChanges_ =
        navigator_ ? navigator_->settingsChanges() : QList<ChannelSettingsTable::Change>();
    for (int field = 0; field < fields; ++field) {
        if (heading(field) != headingsBefore[field])
            return true;
    }
    return false;
}

void LogRecords::bind(const LogNavigator &navigator)
{
    if (!navigator.isOpen())
        return; // the records stay as they are
    if (navigator_)
        disconnect(navigator_, nullptr, this, nullptr);
    navigator_ = &navigator;
    connect(navigator_, &LogNavigator::recordsCounted, this, &LogRecords::takeCount);
    fieldNames_ = navigator.fieldNames();
    serialField_ = int(fieldNames_.indexOf(QStringLiteral("Serial")));
    for (int field = 0; field < fields; ++field)
        channelOfField_[std::size_t(field)] = Channel::ofField(fieldNames_.value(field));
    readSettings();
    runs_.clear();
    cache_.clear();
    dropped_ = 0;
    count_ = navigator.recordCount();
    extentCount_ = navigator.isContiguous() ? count_ : 0;
    if (count_ > 0) {
        runs_.push_back(navigator.isContiguous() ? Run{0, navigator.firstRowid(), count_, false}
                                                 : Run{0, 0, count_, true});
    }
    emit refilled();
}

void LogRecords::appendStored(qint64 firstRowid, qint64 count)
{
    if (count <= 0)
        return;
    const qint64 first = count_ + dropped_; // in the fill's numbering
    if (navigator_) {
        Run *last = runs_.empty() ? nullptr : &runs_.back();
        if (last && !last->byPosition && first == last->end() &&
            firstRowid == last->first + last->length)
            last->length += count;
        else
            runs_.push_back({first, firstRowid, count, false});
    }
    // A cached page read those records as blank ones beyond the end. It takes the new records,
    // read once here, rather than reading all its records again at the paint after each commit.
    for (Page &page : cache_) {
        const qint64 from = std::max(page.firstRecord, first);
        const qint64 end = std::min(page.firstRecord + pageRecords, first + count);
        if (!navigator_ || from >= end)
            continue;
        std::vector<QStringList> records =
            navigator_->fetchFromRowid(firstRowid + (from - first), int(end - from));
        const auto fetched = std::min<std::ptrdiff_t>(end - from, std::ssize(records));
        std::move(records.begin(), records.begin() + fetched,
                  page.records.begin() + (from - page.firstRecord));
    }
    count_ += count;
    // The new records may have come with settings of their own.
    const bool headingsChanged = navigator_ && readSettings();
    emit appended(first - dropped_, count);
    if (headingsChanged)
        emit this->headingsChanged();
}

void LogRecords::clear()
{
    settingsChanges_.clear();
    runs_.clear();
    cache_.clear();
    extentCount_ = 0;
    dropped_ = 0;
    count_ = 0;
    emit refilled();
}

void LogRecords::dropBefore(qint64 firstKeptRowid, qint64 count)
{
    // How many of the records here are gone: those read by rowid tell it by their rowids;
    // those read by position (a table with gaps) are the first ones, `count` of them.
    qint64 gone = 0;
    for (const Run &run : runs_) {
        gone += run.byPosition ? std::clamp<qint64>(count - gone, 0, run.length)
                               : std::clamp<qint64>(firstKeptRowid - run.first, 0, run.length);
    }
    if (gone <= 0)
        return;
    // The records left keep their places in the fill's numbering, and so do the pages read
    // for them: the start of the records moves on, and nothing is read again.
    const qint64 start = dropped_ + gone;
    std::vector<Run> kept;
    for (Run run : runs_) {
        const qint64 cut = std::clamp<qint64>(start - run.firstRecord, 0, run.length);
        if (cut == run.length)
            continue;
        // By rowid the kept records keep theirs; by position they move up with the others.
        run.first += run.byPosition ? cut - gone : cut;
        run.firstRecord += cut;
        run.length -= cut;
        kept.push_back(run);
    }
    runs_ = std::move(kept);
    // The count behind the open, should it still come, counts another table than this now.
    extentCount_ = 0;
    dropped_ = start;
    count_ -= gone;
    emit droppedFirst(gone);
}

void LogRecords::takeCount()
{
    // After the log's reset the records of the open are gone, and so is their count.
    const qint64 counted = navigator_->recordCount();
    if (extentCount_ == 0 || counted == extentCount_) {
        extentCount_ = 0;
        return;
    }
    const qint64 gone = extentCount_ - counted;
    // Records stored since the open and read by their rowids make a run of their own; they
    // move up into the place of the records that were never there.
    const Run front = runs_.front();
    if (front.length > extentCount_)
        runs_.insert(runs_.begin() + 1, Run{extentCount_, front.first + extentCount_,
                                            front.length - extentCount_, false});
    for (auto run = runs_.begin() + 1; run != runs_.end(); ++run)
        run->firstRecord -= gone;
    if (counted > 0)
        runs_.front() = Run{0, 0, counted, true};
    else
        runs_.erase(runs_.begin());
    cache_.clear();
    count_ -= gone;
    extentCount_ = 0;
    emit recounted();
}

const LogRecords::Run *LogRecords::runAt(qint64 record) const
{
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), record,
                         [](qint64 r, const Run &run) { return r < run.firstRecord; });
    if (after == runs_.begin())
        return nullptr;
    const Run &run = *std::prev(after);
    return record < run.end() ? &run : nullptr;
}

LogRecords::Page *LogRecords::cachedPage(qint64 record) const
{
    const qint64 firstRecord = record / pageRecords * pageRecords;
    const auto page = std::find_if(cache_.begin(), cache_.end(), [firstRecord](const Page &p) {
        return p.firstRecord == firstRecord;
    });
    return page == cache_.end() ? nullptr : &*page;
}

const LogRecords::Page &LogRecords::pageOf(qint64 record) const
{
    Page *page = cachedPage(record);
    if (!page) {
        if (cache_.size() < cachedPages) {
            page = &cache_.emplace_back();
        } else {
            // The page shown longest ago makes room.
            page =
                &*std::min_element(cache_.begin(), cache_.end(), [](const Page &a, const Page &b) {
                    return a.lastUse < b.lastUse;
                });
        }
        page->firstRecord = record / pageRecords * pageRecords;
        fillPage(*page);
    }
    page->lastUse = ++useCount_;
    return *page;
}

void LogRecords::fillPage(Page &page) const
{
    page.records.assign(pageRecords, {});
    const qint64 end = page.firstRecord + pageRecords;
    const auto firstRun = std::partition_point(runs_.begin(), runs_.end(), [&page](const Run &run) {
        return run.end() <= page.firstRecord;
    });
    for (auto run = firstRun; run != runs_.end() && run->firstRecord < end; ++run) {
        const qint64 from = std::max(page.firstRecord, run->firstRecord);
        const int count = int(std::min(end, run->end()) - from);
        const qint64 first = run->first + (from - run->firstRecord);
        std::vector<QStringList> records = run->byPosition
                                               ? navigator_->fetchFromPosition(first, count)
                                               : navigator_->fetchFromRowid(first, count);
        const int fetched = std::min(count, static_cast<int>(records.size()));
        std::move(records.begin(), records.begin() + fetched,
                  page.records.begin() + (from - page.firstRecord));
    }
}
