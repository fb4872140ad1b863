#include "logging/logrecords.h"

#include "logging/logfile.h"

#include <algorithm>
#include <limits>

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
    const QStringList &texts = page.records[std::size_t(filled - page.firstRecord)];
    return field < texts.size() ? texts[field] : QString();
}

bool LogRecords::isRead(qint64 record) const
{
    const qint64 filled = record + dropped_;
    if (record < 0 || record >= count_ || !runAt(filled))
        return true;
    const Page *page = cachedPage(filled);
    return page && page->awaited == 0;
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

void LogRecords::takeSettings(const QList<ChannelSettingsTable::Change> &changes)
{
    if (changes == settingsChanges_)
        return;
    QStringList headingsBefore;
    for (int field = 0; field < fields; ++field)
        headingsBefore << heading(field);
    settingsChanges_ = changes;
    emit textsChanged(0, count_);
    for (int field = 0; field < fields; ++field) {
        if (heading(field) != headingsBefore[field]) {
            emit headingsChanged();
            return;
        }
    }
}

void LogRecords::bind(LogReader &reader, const LogReader::Opening &opening)
{
    if (reader_)
        disconnect(reader_, nullptr, this, nullptr);
    reader_ = &reader;
    connect(reader_, &LogReader::counted, this, &LogRecords::takeCount);
    connect(reader_, &LogReader::settingsRead, this, &LogRecords::takeSettings);
    connect(reader_, &LogReader::pageRead, this, &LogRecords::takePage);
    fieldNames_ = opening.fieldNames;
    serialField_ = int(fieldNames_.indexOf(QStringLiteral("Serial")));
    for (int field = 0; field < fields; ++field)
        channelOfField_[std::size_t(field)] = Channel::ofField(fieldNames_.value(field));
    settingsChanges_ = opening.settings;
    runs_.clear();
    cache_.clear();
    dropped_ = 0;
    // Until the count behind the open is in, a record for each rowid of the extent.
    count_ = opening.extent.span();
    extentCount_ = count_;
    if (count_ > 0) {
        runs_.push_back(Run{0, opening.extent.first, count_, false});
        reader.countRecords(opening.extent.first, opening.extent.last);
    }
    emit refilled();
}

void LogRecords::appendStored(qint64 firstRowid, qint64 count)
{
    if (count <= 0)
        return;
    const qint64 first = count_ + dropped_; // in the fill's numbering
    if (reader_) {
        Run *last = runs_.empty() ? nullptr : &runs_.back();
        if (last && !last->byPosition && first == last->end() &&
            firstRowid == last->first + last->length)
            last->length += count;
        else
            runs_.push_back({first, firstRowid, count, false});
    }
    // A cached page read those records as blank ones beyond the end. It asks for the new
    // records alone, rather than for all its records again at the paint after each commit.
    for (Page &page : cache_) {
        const qint64 from = std::max(page.firstRecord, first);
        const qint64 end = std::min(page.firstRecord + pageRecords, first + count);
        if (reader_ && from < end)
            ask(page, runs_.back(), from, end - from);
    }
    count_ += count;
    // The new records may have come with settings of their own.
    if (reader_)
        reader_->readSettings();
    emit appended(first - dropped_, count);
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

void LogRecords::takeCount(qint64 counted)
{
    // After the log's reset the records of the open are gone, and so is their count.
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
        askPage(*page);
    }
    page->lastUse = ++useCount_;
    return *page;
}

void LogRecords::askPage(Page &page) const
{
    page.records.assign(pageRecords, {});
    page.firstRequest = requests_ + 1;
    page.awaited = 0;
    const qint64 end = page.firstRecord + pageRecords;
    const auto firstRun = std::partition_point(runs_.begin(), runs_.end(), [&page](const Run &run) {
        return run.end() <= page.firstRecord;
    });
    for (auto run = firstRun; run != runs_.end() && run->firstRecord < end; ++run) {
        const qint64 from = std::max(page.firstRecord, run->firstRecord);
        ask(page, *run, from, std::min(end, run->end()) - from);
    }
}

void LogRecords::ask(Page &page, const Run &run, qint64 from, qint64 count) const
{
    ++page.awaited;
    asked_[++requests_] = page.firstRecord;
    reader_->readPage(
        {requests_, run.first + (from - run.firstRecord), int(count), run.byPosition});
}

void LogRecords::takePage(const LogReader::PageRequest &request,
                          const std::vector<RecordQueries::Record> &records)
{
    const auto asked = asked_.find(request.id);
    if (asked == asked_.end())
        return; // another asker's
    Page *page = cachedPage(asked->second);
    asked_.erase(asked);
    // Answers to the requests of a page since gone, or asked for anew, are not its.
    if (!page || request.id < page->firstRequest)
        return;
    --page->awaited;
    // Places that no record came for stay blank, as they were while the page was awaited.
    qint64 firstPlaced = std::numeric_limits<qint64>::max();
    qint64 lastPlaced = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::optional<qint64> place =
            placeOf(request, request.from + qint64(i), records[i].rowid);
        if (!place || *place < page->firstRecord || *place >= page->firstRecord + pageRecords)
            continue;
        page->records[std::size_t(*place - page->firstRecord)] = records[i].texts;
        firstPlaced = std::min(firstPlaced, *place);
        lastPlaced = std::max(lastPlaced, *place);
    }
    const qint64 first = std::max<qint64>(0, firstPlaced - dropped_);
    const qint64 end = std::min(count_, lastPlaced + 1 - dropped_);
    if (first < end)
        emit textsChanged(first, end - first);
}

std::optional<qint64> LogRecords::placeOf(const LogReader::PageRequest &request, qint64 position,
                                          qint64 rowid) const
{
    // By rowid each record has its own place, whatever was deleted before it meanwhile: a row
    // whose record went stays blank until the grid is told it went.
    for (const Run &run : runs_) {
        const qint64 key = request.byPosition ? position : rowid;
        if (run.byPosition == request.byPosition && key >= run.first &&
            key < run.first + run.length)
            return run.firstRecord + (key - run.first);
    }
    return std::nullopt;
}
