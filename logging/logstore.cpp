#include "logging/logstore.h"

#include "logging/channelsettingstable.h"
#include "logging/datetimetext.h"
#include "logging/logfile.h"
#include "logging/recordqueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace {
// What failed, each a whole sentence, so that a translation may put its words in its own order.
const char *const opening = QT_TRANSLATE_NOOP("LogStore", "Cannot open the log file \"%1\": %2.");
const char *const clearing =
    QT_TRANSLATE_NOOP("LogStore", "Cannot delete the records of the log file \"%1\": %2.");
const char *const saving =
    QT_TRANSLATE_NOOP("LogStore", "Cannot save a record in the log file \"%1\": %2.");
const char *const pruning =
    QT_TRANSLATE_NOOP("LogStore", "Cannot delete the oldest records of the log file \"%1\": %2.");
const char *const summarizing =
    QT_TRANSLATE_NOOP("LogStore", "Cannot summarize the records of the log file \"%1\": %2.");

// The SQLite connection under Qt's, which the driver hands out as a "sqlite3*"; none from
// another driver.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString missingFieldsReason(const QStringList &present)
{
    QStringList missing;
    for (const QString &field : LogFile::fieldNames()) {
        if (!present.contains(field))
            missing << LogFile::quoted(field);
    }
    if (missing.isEmpty())
        return {};
    return (missing.size() == 1
                ? QCoreApplication::translate("LogStore", "the table daq lacks the field %1")
                : QCoreApplication::translate("LogStore", "the table daq lacks the fields %1"))
        .arg(missing.join(u", "));
}

// Opens db on the file and checks everything a save relies on, before anything is written:
// a database, the table daq with all ten fields, and the right to write. Empty when usable.
QString whyNotUsable(QSqlDatabase &db, const QString &path)
{
    if (!db.open())
        return LogFile::reasonOf(db.lastError(), path);
    // SQLite opens a file it may not write read-only, and the first read of a log in WAL mode
    // would make a -shm of the file's mode beside it that no reader could use later: such a
    // file is refused before it is read.
    if (sqlite3 *handle = handleOf(db); handle && sqlite3_db_readonly(handle, "main") == 1)
        return QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY));

    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList present;
    if (!LogFile::readTableFields(query, &present))
        return LogFile::reasonOf(query.lastError(), path);
    if (present.isEmpty())
        return QCoreApplication::translate("LogStore", "it has no table daq");
    if (const QString reason = missingFieldsReason(present); !reason.isEmpty())
        return reason;

    // Only now: on a file that is no log yet, journal_mode=WAL would write a database into it.
    if (!LogFile::applyWriterPragmas(query))
        return LogFile::reasonOf(query.lastError(), path);

    // Taking the write lock and rewriting one header field, rolled back, proves that records
    // can be written: it fails on a read-only file (to which WAL mode still grants the lock)
    // and on a lock that another writer holds past the busy timeout.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
        !query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return LogFile::reasonOf(query.lastError(), path);
    const QString version = QString::number(query.value(0).toLongLong());
    if (!query.exec(QStringLiteral("PRAGMA user_version = ") + version) ||
        !query.exec(QStringLiteral("ROLLBACK")))
        return LogFile::reasonOf(query.lastError(), path);
    return {};
}

// The values in the order of the fields: Serial, Date/Time, then the filled readings.
QByteArray insertStatement(unsigned filledChannels)
{
    QStringList fields{LogFile::quoted(QStringLiteral("Serial")),
                       LogFile::quoted(QStringLiteral("Date/Time"))};
    for (Channel channel : Channel::all()) {
        if (filledChannels & (1u << channel.index()))
            fields << LogFile::quoted(channel.fieldName());
    }
    return QStringLiteral("INSERT INTO daq (%1) VALUES (%2)")
        .arg(fields.join(u", "), QStringList(fields.size(), QStringLiteral("?")).join(u", "))
        .toUtf8();
}

// The fields hold digits, so a text is copied a byte a character unless it holds more than
// ASCII.
void appendUtf8(std::string &out, const QString &text)
{
    if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        out += text.toStdString();
        return;
    }
    const std::size_t offset = out.size();
    out.resize(offset + std::size_t(text.size()));
    std::transform(text.cbegin(), text.cend(), out.begin() + std::ptrdiff_t(offset),
                   [](QChar c) { return char(c.unicode()); });
}

qint64 secondOf(qint64 msecs)
{
    // Rounds down for times before 1970 too.
    return msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
}
} // namespace

LogStore::LogStore(const QString &path, int busyTimeoutMs)
    : path_(path), busyTimeoutMs_(busyTimeoutMs)
{
}

LogStore::~LogStore()
{
    closeLog();
}

QString LogStore::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/daq.mdb");
}

bool LogStore::isOpen() const
{
    return !logDb_.isEmpty();
}

bool LogStore::openLog()
{
    const QString connection = LogFile::connectionName("LogStore");
    QString reason;
    sqlite3 *handle = nullptr;
    {
        QSqlDatabase db = LogFile::addConnection(connection, path_, busyTimeoutMs_);
        reason = whyNotUsable(db, path_);
        handle = handleOf(db);
        if (reason.isEmpty() && !handle)
            reason = QCoreApplication::translate(
                "LogStore", "Qt's SQLite driver gives no handle to its connection");
    }
    // The handles of the previous open go either way: a file that cannot be opened now is no
    // place to keep writing to.
    releaseHandles();
    if (!reason.isEmpty()) {
        QSqlDatabase::removeDatabase(connection);
        return fail(opening, reason);
    }
    logDb_ = connection;
    handle_ = handle;
    if (readSettings() && allCompanions(opening, [this](CommitCompanion &companion, QString *why) {
            return companion.opened(handle_, why);
        }))
        return true;
    releaseHandles();
    return false;
}

void LogStore::addCompanion(std::shared_ptr<CommitCompanion> companion)
{
    companions_.push_back(std::move(companion));
}

bool LogStore::allCompanions(const char *failure,
                             const std::function<bool(CommitCompanion &, QString *)> &step)
{
    for (const std::shared_ptr<CommitCompanion> &companion : companions_) {
        QString reason;
        if (!step(*companion, &reason))
            return fail(failure, reason);
    }
    return true;
}

void LogStore::rollBack()
{
    // A commit that fails for want of room or on an I/O error may have rolled back on its own;
    // the rollback then finds no transaction, which is as well, and its error says nothing new.
    sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (const std::shared_ptr<CommitCompanion> &companion : companions_)
        companion->rolledBack();
}

bool LogStore::readSettings()
{
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    QList<ChannelSettingsTable::Change> changes;
    hasTickedColumn_ = false;
    if (!ChannelSettingsTable::exists(query, &hasSettingsTable_) ||
        (hasSettingsTable_ && !ChannelSettingsTable::hasTickedColumn(query, &hasTickedColumn_)) ||
        !ChannelSettingsTable::readChanges(query, &changes))
        return fail(
            opening,
            QCoreApplication::translate("LogStore", "its table %1 cannot be read: %2")
                .arg(ChannelSettingsTable::name, LogFile::reasonOf(query.lastError(), path_)));
    settingsInForce_ = changes.isEmpty() ? defaultChannelSettings() : changes.last().settings;
    return true;
}

bool LogStore::clearLog()
{
    if (!isOpen())
        return fail(clearing, QCoreApplication::translate("LogStore", "it is not open"));
    // One transaction: it deletes every record and the settings they held under, or, when it
    // fails, nothing. Serials start again at 1, so no earlier settings may hold for them.
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    const auto failedStatement = [&] {
        return fail(clearing, LogFile::reasonOf(query.lastError(), path_));
    };
    const bool cleared =
        ((query.exec(QStringLiteral("BEGIN IMMEDIATE")) &&
          query.exec(QStringLiteral("DELETE FROM daq")) &&
          (!hasSettingsTable_ ||
           query.exec(QStringLiteral("DELETE FROM %1").arg(ChannelSettingsTable::name)))) ||
         failedStatement()) &&
        allCompanions(clearing, [this](CommitCompanion &companion,
                                       QString *why) { return companion.clear(handle_, why); }) &&
        (query.exec(QStringLiteral("COMMIT")) || failedStatement());
    if (!cleared) {
        rollBack();
        return false;
    }
    settingsInForce_ = defaultChannelSettings();
    return true;
}

qint64 LogStore::usedBytes()
{
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    const auto pragma = [&query](const QString &name) {
        return query.exec(QStringLiteral("PRAGMA ") + name) && query.next()
                   ? query.value(0).toLongLong()
                   : 0;
    };
    const qint64 pageSize = pragma(QStringLiteral("page_size"));
    return (pragma(QStringLiteral("page_count")) - pragma(QStringLiteral("freelist_count"))) *
           pageSize;
}

bool LogStore::readExtent(qint64 *first, qint64 *last)
{
    RecordQueries queries(QSqlDatabase::database(logDb_, false));
    const std::optional<RecordQueries::Extent> extent = queries.rowidExtent();
    if (!extent)
        return fail(pruning, LogFile::reasonOf(queries.lastError(), path_));
    *first = extent->first;
    *last = extent->last;
    return true;
}

bool LogStore::pruneEnd(const DiskBudget &budget, qint64 incoming, qint64 *end)
{
    qint64 first = 0;
    qint64 last = 0;
    *end = 0;
    if (!readExtent(&first, &last))
        return false;
    // A batch, or before a larger commit as many records as it brings: a transaction about as
    // long as the commit itself, rather than many of them. The newest record stays whatever
    // the budget: the serials of a restart go on from it.
    const qint64 batchEnd =
        std::min(first + std::max<qint64>(DiskBudget::pruneBatch, incoming), last);
    if (batchEnd <= first)
        return true;
    if (budget.keepBytes > 0) {
        // Room is made before a commit for the records it brings, reckoned at the size the
        // stored ones take on average, so that a large commit too finds the file within
        // its budget.
        const qint64 used = usedBytes();
        const qint64 coming = incoming * used / (last - first + 1);
        if (used + coming > budget.keepBytes) {
            *end = batchEnd;
            return true;
        }
    }
    if (budget.keepDays <= 0)
        return true;
    // The last days are reckoned back from the newest record, so that a log of a unit that
    // was off for a while keeps what it logged before. Stored times sort as texts and grow
    // with the rowids, so the records older than the cutoff are the first ones.
    RecordQueries queries(QSqlDatabase::database(logDb_, false));
    const std::optional<QString> newestTime = queries.storedTimeOf(last);
    if (!newestTime)
        return fail(pruning, LogFile::reasonOf(queries.lastError(), path_));
    const QDateTime newest = fromStoredDateTime(*newestTime);
    if (!newest.isValid())
        return true;
    const std::optional<qint64> olderEnd = queries.endOfStampedBefore(
        first, batchEnd, storedDateTime(newest.addDays(-budget.keepDays)));
    if (!olderEnd)
        return fail(pruning, LogFile::reasonOf(queries.lastError(), path_));
    *end = *olderEnd;
    return true;
}

bool LogStore::pruneOldest(const DiskBudget &budget, qint64 incoming, qint64 *pruned,
                           qint64 *firstKeptRowid)
{
    *pruned = 0;
    if (!isOpen())
        return fail(pruning, QCoreApplication::translate("LogStore", "it is not open"));
    if (budget.keepsEverything())
        return true;
    qint64 end = 0;
    if (!pruneEnd(budget, incoming, &end))
        return false;
    if (end == 0)
        return true;
    // Debian's SQLite overwrites deleted rows with zeros, and so writes every page that a
    // delete frees once more; the oldest records are no secret, and the pages they leave are
    // soon written over by new ones. FAST zeroes only what is written anyway, for the prune
    // alone: "Delete All Records" still wipes them.
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    const int secureDelete =
        query.exec(QStringLiteral("PRAGMA secure_delete")) && query.next() ? query.value(0).toInt()
                                                                           : 0;
    query.exec(QStringLiteral("PRAGMA secure_delete = FAST"));
    const bool done = deleteBefore(end, pruned);
    query.exec(QStringLiteral("PRAGMA secure_delete = %1").arg(secureDelete));
    if (done)
        *firstKeptRowid = end;
    return done;
}

bool LogStore::deleteBefore(qint64 end, qint64 *deleted)
{
    // A batch is one short transaction of its own, between two commits: the write lock is
    // never held longer than for a commit's worth of work.
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    const auto failedStatement = [&] {
        return fail(pruning, LogFile::reasonOf(query.lastError(), path_));
    };
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failedStatement();
    query.prepare(QStringLiteral("DELETE FROM daq WHERE rowid < ?"));
    query.addBindValue(end);
    const bool done = query.exec() || failedStatement();
    const qint64 count = query.numRowsAffected();
    if (!done ||
        !allCompanions(pruning,
                       [&](CommitCompanion &companion, QString *why) {
                           return companion.pruned(handle_, end, why);
                       }) ||
        !(query.exec(QStringLiteral("COMMIT")) || failedStatement())) {
        rollBack();
        *deleted = 0;
        return false;
    }
    *deleted = count;
    return true;
}

bool LogStore::companionsBehind() const
{
    return isOpen() && std::any_of(companions_.cbegin(), companions_.cend(),
                                   [](const auto &companion) { return companion->isBehind(); });
}

bool LogStore::catchUpCompanions()
{
    if (!companionsBehind())
        return true;
    if (!run(begin_, "BEGIN IMMEDIATE"))
        return false;
    if (allCompanions(summarizing,
                      [this](CommitCompanion &companion, QString *why) {
                          return !companion.isBehind() || companion.catchUp(handle_, why);
                      }) &&
        run(commit_, "COMMIT"))
        return true;
    rollBack();
    return false;
}

bool LogStore::saveRecs(std::span<const LogRecord> records)
{
    if (!isOpen())
        return fail(saving, QCoreApplication::translate("LogStore", "it is not open"));
    if (records.empty() &&
        std::none_of(companions_.begin(), companions_.end(),
                     [](const std::shared_ptr<CommitCompanion> &one) { return one->hasRowsOfItsOwn(); }))
        return true;
    // IMMEDIATE takes the write lock at once, waiting out the busy timeout for it, so a group
    // never fails half way for want of the lock. The commit syncs the whole group once.
    if (!run(begin_, "BEGIN IMMEDIATE"))
        return false;
    // What the transaction does to the settings holds only once it is committed.
    const bool hadSettingsTable = hasSettingsTable_;
    const bool hadTickedColumn = hasTickedColumn_;
    const ChannelSettingsSet settingsBefore = settingsInForce_;
    const bool saved = std::all_of(records.begin(), records.end(), [this](const LogRecord &record) {
        return (!record.settingsFromHere ||
                saveSettings(record.serial.toLongLong(), *record.settingsFromHere)) &&
               append(record);
    });
    // The transaction holds the write lock, so the records' rowids run on without a gap.
    const qint64 lastRowid = sqlite3_last_insert_rowid(handle_);
    const qint64 firstRowid = lastRowid - qint64(records.size()) + 1;
    if (saved &&
        allCompanions(saving,
                      [&](CommitCompanion &companion, QString *why) {
                          return companion.store(handle_, records, firstRowid, why);
                      }) &&
        run(commit_, "COMMIT")) {
        lastRowid_ = lastRowid;
        for (const std::shared_ptr<CommitCompanion> &companion : companions_)
            companion->committed();
        return true;
    }
    rollBack();
    hasSettingsTable_ = hadSettingsTable;
    hasTickedColumn_ = hadTickedColumn;
    settingsInForce_ = settingsBefore;
    return false;
}

bool LogStore::append(const LogRecord &record)
{
    unsigned filledChannels = 0;
    for (Channel channel : Channel::all()) {
        if (!record.readings[channel].isEmpty())
            filledChannels |= 1u << channel.index();
    }
    Statement &append = logRs_[filledChannels];
    if (!append && !prepare(append, insertStatement(filledChannels).constData()))
        return false;

    // All texts are in place before the first is bound, since texts_ may move as it grows.
    // The time goes first: it starts texts_ anew.
    std::array<TextSpan, 2 + Channel::count> values;
    values[1] = putTime(record.dateTime);
    values[0] = put(record.serial);
    int count = 2;
    for (Channel channel : Channel::all()) {
        if (filledChannels & (1u << channel.index()))
            values[count++] = put(record.readings[channel]);
    }
    // Serial and readings go in as text; the fields' numeric affinity stores them as numbers.
    for (int i = 0; i < count; ++i)
        bind(append.get(), i + 1, values[i]);
    return step(append.get());
}

bool LogStore::saveSettings(qint64 fromSerial, const ChannelSettingsSet &settings)
{
    const ChannelSettingsSet stored = ChannelSettingsTable::storedPart(settings);
    if (stored == settingsInForce_)
        return true;
    // With no settings made, the log stays as it always was: ticks alone make no row (nor the
    // table), and a log without settings reads as ticked, as it always has.
    ChannelSettingsSet allTicked = stored;
    for (ChannelSettings &one : allTicked)
        one.ticked = true;
    if (settingsInForce_ == defaultChannelSettings() && allTicked == settingsInForce_)
        return true;
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    if ((!hasSettingsTable_ && !query.exec(ChannelSettingsTable::createStatement())) ||
        (hasSettingsTable_ && !hasTickedColumn_ &&
         !query.exec(ChannelSettingsTable::addTickedStatement())) ||
        !ChannelSettingsTable::write(query, fromSerial, stored))
        return fail(saving, LogFile::reasonOf(query.lastError(), path_));
    hasSettingsTable_ = true;
    hasTickedColumn_ = true;
    settingsInForce_ = stored;
    return true;
}

LogStore::TextSpan LogStore::putTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        timeSize_ = 0;
        texts_.clear();
        return {};
    }
    const qint64 localMsecs = dateTime.toMSecsSinceEpoch() + dateTime.offsetFromUtc() * 1000LL;
    const qint64 second = secondOf(localMsecs);
    if (timeSize_ == 0 || second != timeSecond_) {
        texts_ = storedDateTime(dateTime).toStdString();
        timeSize_ = texts_.size();
        timeSecond_ = second;
    } else {
        // The text ends in the three digits of the milliseconds.
        texts_.resize(timeSize_);
        const auto msec = int(localMsecs - second * 1000);
        texts_[timeSize_ - 3] = char('0' + msec / 100);
        texts_[timeSize_ - 2] = char('0' + msec / 10 % 10);
        texts_[timeSize_ - 1] = char('0' + msec % 10);
    }
    return {0, timeSize_, false};
}

LogStore::TextSpan LogStore::put(const QString &text)
{
    if (text.isNull())
        return {};
    const std::size_t offset = texts_.size();
    appendUtf8(texts_, text);
    return {offset, texts_.size() - offset, false};
}

void LogStore::bind(sqlite3_stmt *statement, int parameter, const TextSpan &text)
{
    // The statement reads the text in place while it steps, before texts_ changes again.
    if (text.isNull)
        sqlite3_bind_null(statement, parameter);
    else
        sqlite3_bind_text(statement, parameter, texts_.data() + text.offset, int(text.size),
                          SQLITE_STATIC);
}

bool LogStore::prepare(Statement &statement, const char *sql)
{
    // Persistent: each is kept and stepped for as long as the log is open.
    sqlite3_stmt *made = nullptr;
    if (sqlite3_prepare_v3(handle_, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) !=
        SQLITE_OK)
        return failSaving();
    statement.reset(made);
    return true;
}

bool LogStore::run(Statement &statement, const char *sql)
{
    return (statement || prepare(statement, sql)) && step(statement.get());
}

bool LogStore::step(sqlite3_stmt *statement)
{
    const bool done = sqlite3_step(statement) == SQLITE_DONE || failSaving();
    sqlite3_reset(statement);
    return done;
}

bool LogStore::failSaving()
{
    return fail(saving, LogFile::reasonOf(sqlite3_errcode(handle_),
                                          QString::fromUtf8(sqlite3_errmsg(handle_)), path_));
}

bool LogStore::closeLog()
{
    if (!isOpen())
        return true;
    // Closing the last connection to the file folds the write-ahead log in and deletes it, but
    // another program that holds the file open keeps it; the checkpoint copies every record
    // into the file all the same. A reader in the middle of a transaction holds it back for
    // the busy timeout at most; what it holds back stays in the write-ahead log, which the
    // next open reads.
    //
    // With every record in the file, the file is left in rollback-journal mode, so that it
    // alone opens read-only anywhere, also where no -shm can be made (a share, another
    // account's folder); the next open sets WAL mode again. While another connection holds the
    // file SQLite keeps WAL mode at once, which is as well: that one still uses the -shm.
    bool folded = false;
    {
        // Its row: whether it was held back (1), the -wal's frames, the frames folded in.
        QSqlQuery query(QSqlDatabase::database(logDb_, false));
        folded = query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && query.next() &&
                 query.value(0).toInt() == 0 && query.value(1).toInt() <= query.value(2).toInt();
        if (folded)
            query.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    releaseHandles();
    if (folded)
        return true;
    const QString file = QDir::toNativeSeparators(path_);
    lastError_ = QCoreApplication::translate(
                     "LogStore", "The records could not all be folded into \"%1\": it is whole "
                                 "only with \"%1-wal\" beside it. Keep the two together.")
                     .arg(file);
    return false;
}

bool LogStore::fail(const char *failure, const QString &reason)
{
    lastError_ = QCoreApplication::translate("LogStore", failure)
                     .arg(QDir::toNativeSeparators(path_), reason);
    lastFailureWasHeld_ = LogFile::isHeldReason(reason);
    return false;
}

void LogStore::Finalize::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

void LogStore::releaseHandles()
{
    // The statements go first: a connection is closed only once nothing uses it.
    if (handle_) {
        for (const std::shared_ptr<CommitCompanion> &companion : companions_)
            companion->closing();
    }
    for (Statement &append : logRs_)
        append.reset();
    begin_.reset();
    commit_.reset();
    handle_ = nullptr;
    if (!logDb_.isEmpty()) {
        QSqlDatabase::removeDatabase(logDb_);
        logDb_.clear();
    }
}
