/*
 * Shows one log at a time as a plot in a main window, with a tool bar to pick its time range, and
 * writes it out as CSV, image or print. load() pairs a TrendLoader with a TrendView that reads
 * from it, replacing the pair before, and a timer then has the loader poll the log. What a poll
 * finds comes back through takePoll(), which hands it to the plot and has describeShown() renew
 * the note above the plot and the status bar. A CSV export runs on another thread, sharing with
 * the window an ExportProgress that carries the count of records one way and the cancel flag the
 * other, till finishExport() tells how it ended.
 */
#include "trend/trendwindow.h"

#include "logging/blocksummaries.h"
#include "trend/csvexport.h"
#include "trend/exportchoicedialog.h"
#include "trend/trendimage.h"
#include "trend/trendview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// New records show within a quarter of a second of their logging: a poll that finds nothing
// new asks one question of the log, and one that scrolls the plot paints only the columns
// that changed.
constexpr int followIntervalMs = 150;

// The logs opened last, newest first, in the user's settings.
const QString recentLogsKey = QStringLiteral("recentLogs");

// daq-trend's own settings, beside daq's in its folder of settings ("~/.config/daq/").
QSettings recentSettings()
{
    return QSettings(QStringLiteral("daq"), QStringLiteral("daq-trend"));
}
constexpr qsizetype mostRecentLogs = 8;

// The ranges offered in the tool bar, by their length; 0 for the whole log.
const struct {
    // The text is marked for translation here and translated where the window fills its combo box,
    // since this table is a constant outside any function of the class.
    const char *text;
    // In milliseconds: 10 * 60'000 is 600,000 for ten minutes. It becomes the entry's item data,
    // and 0 leads to showAll() rather than showLast().
    double msecs;
} pickedRanges[] = {
    {QT_TRANSLATE_NOOP("TrendWindow", "All"), 0},
    {QT_TRANSLATE_NOOP("TrendWindow", "Last 10 minutes"), 10 * 60'000.0},
    {QT_TRANSLATE_NOOP("TrendWindow", "Last hour"), 60 * 60'000.0},
};
} // namespace

// Builds the menus, the tool bar and the layout first and calls load() last, as load() uses
// follow_, layout_ and, through the polls it starts, note_. The actions' handlers reach the plot
// through view_ at the time they run, so they serve whichever view load() made last.
TrendWindow::TrendWindow(const QString &logPath, QWidget *parent,
                         TrendChannels::ReadingsAs readings)
    : QMainWindow(parent), readings_(readings), note_(new QLabel)
{
    resize(1100, 640);

    fileMenu_ = menuBar()->addMenu(tr("&File"));
    exportAction_ = fileMenu_->addAction(tr("&Export CSV..."), this, &TrendWindow::exportCsv);
    fileMenu_->addAction(tr("Save &Image..."), this, &TrendWindow::saveImageAs);
    fileMenu_->addAction(tr("&Print..."), QKeySequence::Print, this, [this] {
        QPrinter printer;
        // Landscape is where the print dialog starts; the user may still change it there.
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            print(&printer);
    });

    QToolBar *tools = addToolBar(tr("View"));
    tools->setObjectName(QStringLiteral("viewTools"));
    tools->setMovable(false);
    range_ = new QComboBox;
    range_->setObjectName(QStringLiteral("range"));
    for (const auto &range : pickedRanges)
        range_->addItem(tr(range.text), range.msecs);
    tools->addWidget(range_);
    // activated comes from the user's choice alone and also when the same entry is chosen again,
    // so "Last hour" brings the last hour back after the plot was panned away.
    connect(range_, &QComboBox::activated, this, [this](int index) {
        const double msecs = range_->itemData(index).toDouble();
        if (msecs > 0)
            view_->showLast(msecs);
        else
            view_->showAll();
    });
    // Makes one end of the typed range. Return in either field shows the range of both, just as
    // the Show action does.
    const auto addTimeField = [&](const char *name, const QString &placeholder) {
        auto *field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setPlaceholderText(placeholder);
        field->setToolTip(QCoreApplication::translate("CsvExport", CsvExport::acceptedTimeForms));
        field->setMaximumWidth(170);
        tools->addWidget(field);
        connect(field, &QLineEdit::returnPressed, this, &TrendWindow::showTypedRange);
        return field;
    };
    rangeFrom_ = addTimeField("rangeFrom", tr("from 2026-12-22 14:00"));
    rangeTo_ = addTimeField("rangeTo", tr("to"));
    QAction *showTyped = tools->addAction(tr("Show"));
    showTyped->setObjectName(QStringLiteral("showRange"));
    connect(showTyped, &QAction::triggered, this, &TrendWindow::showTypedRange);
    tools->addSeparator();
    follow_ = tools->addAction(tr("Follow"));
    follow_->setObjectName(QStringLiteral("follow"));
    follow_->setCheckable(true);
    follow_->setToolTip(tr("New records move a view of the log's end along"));
    // This also runs when load() or followingChanged sets the action. The echo ends there, as
    // setChecked() emits nothing when the state is already the one asked for.
    connect(follow_, &QAction::toggled, this, [this](bool on) { view_->setFollowing(on); });
    QAction *end = tools->addAction(tr("End"));
    end->setObjectName(QStringLiteral("end"));
    end->setToolTip(tr("The log's end at the width shown, followed (End)"));
    connect(end, &QAction::triggered, this, [this] { view_->showEnd(); });

    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    note_->setMargin(8);
    note_->hide();
    auto *central = new QWidget;
    layout_ = new QVBoxLayout(central);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(note_);
    setCentralWidget(central);

    connect(&polls_, &QTimer::timeout, this, &TrendWindow::poll);
    connect(&exportWatcher_, &QFutureWatcher<QString>::finished, this, &TrendWindow::finishExport);
    load(logPath);
}

// The job holds its own share of the ExportProgress, so the flag stays valid after the window is
// gone and stops the job when it next reports its records. The window does not wait for that.
TrendWindow::~TrendWindow()
{
    // An export under way ends unfinished, and leaves no file.
    if (exporting_)
        exporting_->cancelled = true;
}

// Replaces the log shown, and serves the constructor for the first one. The order matters: the
// view goes, then the loader is replaced, then a view is made on that loader and the tool bar
// takes over its following state.
void TrendWindow::load(const QString &logPath)
{
    // The plot goes before the reader it listens to.
    delete view_;
    loader_ = std::make_unique<TrendLoader>(logPath, readings_);
    connect(loader_.get(), &TrendLoader::polled, this, &TrendWindow::takePoll);
    view_ = new TrendView(loader_.get(), nullptr, readings_);
    layout_->addWidget(view_, 1);
    view_->setFocus();
    follow_->setChecked(view_->isFollowing());
    connect(view_, &TrendView::followingChanged, follow_, &QAction::setChecked);
    connect(view_, &TrendView::shownChanged, this, &TrendWindow::describeShown);
    setWindowTitle(tr("%1 - Data Logger Trend").arg(logPath));
    // Until the loader reports this log open, takePoll() passes nothing to the view and does not
    // remember the path.
    opened_ = false;
    polls_.start(followIntervalMs);
    // Asked at once, so that the first answer does not wait for the timer's first tick.
    poll();
}

// Adds opening and the recent logs to a File menu that has neither otherwise. A second call would
// add the entries again.
void TrendWindow::enableOpening()
{
    // The menu's first action so far is the export: inserting before it puts Open, Recent Logs and
    // a separator at the top, in that order.
    QAction *first = fileMenu_->actions().value(0);
    QAction *open = new QAction(tr("&Open..."), fileMenu_);
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Log"),
                                                          QFileInfo(loader_->path()).absolutePath(),
                                                          tr("Data logs (*.mdb);;All files (*)"));
        if (!path.isEmpty())
            openLog(path);
    });
    fileMenu_->insertAction(first, open);
    recentMenu_ = new QMenu(tr("&Recent Logs"), fileMenu_);
    recentMenu_->setObjectName(QStringLiteral("recentLogs"));
    fileMenu_->insertMenu(first, recentMenu_);
    fileMenu_->insertSeparator(first);
    // A log that opened before this call was not remembered, as takePoll() does so only when the
    // menu exists; it is made up for here. One still not open is remembered by takePoll() later.
    if (opened_)
        remember(loader_->path());
    else
        showRecent(recentSettings().value(recentLogsKey).toStringList());
}

void TrendWindow::openLog(const QString &logPath)
{
    // Remembered once it opens: a log that never did is no recent log.
    load(logPath);
}

// Moves the log to the front of the stored list and shows the list in the menu, so recentMenu_
// must exist. Both callers see to that.
void TrendWindow::remember(const QString &logPath)
{
    QSettings settings = recentSettings();
    QStringList recent = settings.value(recentLogsKey).toStringList();
    // The absolute path makes one entry of a log opened by a relative path and by its full one.
    const QString path = QFileInfo(logPath).absoluteFilePath();
    recent.removeAll(path);
    recent.prepend(path);
    // A ninth log pushes out the oldest; one already among eight only moves to the front, since it
    // was removed before it was prepended.
    while (recent.size() > mostRecentLogs)
        recent.removeLast();
    settings.setValue(recentLogsKey, recent);
    showRecent(recent);
}

void TrendWindow::showRecent(const QStringList &recent)
{
    recentMenu_->clear();
    // Each action keeps its own copy of the path, as the list is gone by the time it is clicked.
    for (const QString &each : recent)
        recentMenu_->addAction(each, this, [this, each] { openLog(each); });
}

void TrendWindow::poll()
{
    // A log that could not be opened, locked or not there yet, is tried again at every poll.
    loader_->poll();
}

// Takes the loader's answer to a poll. The first answer with the log open marks it opened and
// remembers it, once a load; describeShown() runs even while it is not open, so that the reason
// can show in the note.
void TrendWindow::takePoll(TrendSource::Change change)
{
    if (!opened_ && loader_->isOpen()) {
        opened_ = true;
        if (recentMenu_)
            remember(loader_->path());
    }
    if (opened_)
        view_->logChanged(change);
    describeShown();
}

void TrendWindow::describeShown()
{
    // An error of the loader goes before the note on an empty log. With records and no error the
    // note is hidden; with records and an error, the note and the status bar both speak.
    const TrendExtent &extent = loader_->extent();
    QString problem = extent.error;
    if (problem.isEmpty() && extent.isEmpty())
        problem = tr("The log holds no records.");
    note_->setText(problem);
    note_->setVisible(!problem.isEmpty());

    if (extent.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    const QLocale locale;
    const auto timeText = [](double msecs) {
        return QDateTime::fromMSecsSinceEpoch(qint64(msecs))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    const qint64 records = view_->shownRecords();
    // The three texts go in with one arg() call, which fills the places in a single pass.
    QString message = tr("%1 shown, from %2 to %3")
                          .arg(records < 0 ? tr("Reading the records")
                                           : locale.toString(records) + tr(" records"),
                               timeText(view_->shownFromMsecs()), timeText(view_->shownToMsecs()));
    // The logger builds the block summaries of a log made before them step by step: the plot
    // reads faster as they come.
    const qint64 summarized = loader_->reach().reach[0];
    const qint64 logged = extent.lastRowid();
    // Told only while the summaries lag by at least recordsAt(0) records, so the few logged since
    // the last one do not bring it back. The percentage rounds down: 750,000 of 1,000,000 gives
    // 75, and 999,999 of 1,000,000 would give 99.
    if (summarized > 0 && logged - summarized >= BlockSummaries::recordsAt(0))
        message += tr("; block summaries built for %1 %").arg(100 * summarized / logged);
    statusBar()->showMessage(message);
}

// Gathers what may be exported, asks what and where to, and starts the job. Leaving either dialog
// without a choice ends it with nothing started.
void TrendWindow::exportCsv()
{
    // What the last poll and the plot found: the window's thread reads nothing of the log.
    const TrendExtent &extent = loader_->extent();
    if (extent.isEmpty()) {
        QMessageBox::information(this, windowTitle(), tr("The log holds no records."));
        return;
    }
    // The program's logs number their records without gaps: the rowids count them.
    ExportChoiceDialog::Scope everything{extent.lastRowid() - extent.firstRowid() + 1,
                                         extent.firstDateTime,
                                         extent.lastDateTime,
                                         {}};
    ExportChoiceDialog::Scope shown;
    CsvExport::Lines shownLines{};
    for (int line = 0; line < TrendChannels::count; ++line) {
        everything.channels << view_->channelLabel(line);
        shownLines[line] = view_->isChannelShown(line);
        if (shownLines[line])
            shown.channels << view_->channelLabel(line);
    }
    if (view_->shownFrom() <= view_->shownTo()) {
        // The count is -1 while the records are being counted; the rowids stand in for it then,
        // 101 to 150 giving 50. With no records in the range, the scope keeps its defaults.
        shown.records = view_->shownRecords() > 0 ? view_->shownRecords()
                                                  : view_->shownTo() - view_->shownFrom() + 1;
        shown.from = view_->shownFromDateTime();
        shown.to = view_->shownToDateTime();
    }
    // Polls go on while the dialogs are open. The scopes hold copies of the counts and times, so
    // what is exported as shown is what the dialog told, even if the plot has moved on.
    ExportChoiceDialog choice(shown, everything, this);
    if (choice.exec() != QDialog::Accepted)
        return;
    const bool whole = choice.takesEverything();

    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export CSV"), QStringLiteral("daq.csv"), tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    const QString logPath = loader_->path();
    // For the whole log the range is left empty at both ends, and all lines are written, including
    // those hidden in the plot.
    const CsvExport::TimeRange range =
        whole ? CsvExport::TimeRange{} : CsvExport::TimeRange{shown.from, shown.to};
    const CsvExport::Lines lines = whole ? CsvExport::allLines : shownLines;
    const qint64 expected = whole ? everything.records : shown.records;
    exporting_ = std::make_shared<ExportProgress>();

    // Written on another thread, so that the window answers and follows the log meanwhile;
    // finishExport() tells the outcome once the file is whole, or gone.
    exportProgress_ =
        new QProgressDialog(tr("Exporting %1 to \"%2\"...")
                                .arg(whole ? tr("the whole log") : tr("the records shown"), path),
                            tr("Cancel"), 0, 1000, this);
    exportProgress_->setObjectName(QStringLiteral("exportProgress"));
    exportProgress_->setWindowTitle(tr("Export CSV"));
    // Without this the dialog would wait some seconds before it shows.
    exportProgress_->setMinimumDuration(0);
    // Otherwise the dialog would reset and close itself on reaching 1000, while the file may still
    // be being finished; finishExport() takes it away instead.
    exportProgress_->setAutoReset(false);
    exportProgress_->setValue(0);
    connect(exportProgress_, &QProgressDialog::canceled, this,
            [job = exporting_] { job->cancelled = true; });
    // The dialog's child, so the ticks end with it. The job merely stores its count and this timer
    // reads it, which keeps widgets to the window's thread.
    auto *progressTicks = new QTimer(exportProgress_);
    connect(progressTicks, &QTimer::timeout, exportProgress_,
            [progress = exportProgress_, job = exporting_, expected] {
                // In thousandths: 30,000 of 120,000 expected records give 250. A log that grows
                // during the export may yield more than expected, so the count is capped to keep
                // within the dialog's range.
                progress->setValue(int(1000 * std::min<qint64>(job->records, expected) / expected));
            });
    progressTicks->start(100);
    // One export at a time: the progress, the dialog and the watcher each hold a single job.
    // finishExport() enables it again.
    exportAction_->setEnabled(false);
    // The job owns what it reads and writes: a window closed meanwhile only cancels it.
    exportWatcher_.setFuture(QtConcurrent::run([logPath, range, path, lines, readings = readings_,
                                                job = exporting_] {
        QString error;
        // Called with the records written so far; returning false asks the writer to stop.
        CsvExport::writeFile(logPath, range, path, &error, readings, lines, [job](qint64 records) {
            job->records = records;
            return !job->cancelled;
        });
        return error;
    }));
}

// Runs on the window's thread when the job is done, whether it succeeded, failed or was cancelled.
void TrendWindow::finishExport()
{
    delete exportProgress_;
    exportAction_->setEnabled(true);
    // Read before the progress is let go. A cancelled export ends without a warning, whatever text
    // it returned, as the user asked for it.
    const bool cancelled = exporting_->cancelled;
    exporting_.reset();
    const QString error = exportWatcher_.result();
    if (!error.isEmpty() && !cancelled)
        QMessageBox::warning(this, windowTitle(), error);
}

void TrendWindow::saveImageAs()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save Image"), QStringLiteral("trend.png"),
        tr("PNG images (*.png);;SVG drawings (*.svg);;PDF documents (*.pdf)"));
    QString error;
    if (!path.isEmpty() && !saveImage(path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

// Shows no dialog itself: a failure is returned with its reason in *error, which saveImageAs()
// puts in a warning.
bool TrendWindow::saveImage(const QString &path, QString *error)
{
    return TrendImage::save(view_, path, windowTitle(), error);
}

// Reads both fields, warns of the first thing wrong with them, and otherwise shows the range.
void TrendWindow::showTypedRange()
{
    // As --from and --to take them: an end left empty is the log's.
    const auto typed = [](QLineEdit *field, const char *name) -> std::optional<QString> {
        if (field->text().trimmed().isEmpty())
            return QString();
        const std::optional<QString> stored = CsvExport::storedTime(field->text().trimmed());
        if (!stored) {
            QMessageBox::warning(
                field->window(), tr("Show a Range"),
                tr("%1 \"%2\" is not a time; give %3.")
                    .arg(tr(name), field->text(),
                         QCoreApplication::translate("CsvExport", CsvExport::acceptedTimeForms)));
        }
        return stored;
    };
    const std::optional<QString> from = typed(rangeFrom_, QT_TR_NOOP("From"));
    // The second field is read only if the first was good, so two bad fields bring one warning.
    const std::optional<QString> to = from ? typed(rangeTo_, QT_TR_NOOP("To")) : std::nullopt;
    if (!from || !to)
        return;
    if (CsvExport::startsAfterItsEnd({*from, *to})) {
        QMessageBox::warning(
            this, tr("Show a Range"),
            tr("From \"%1\" is after to \"%2\".").arg(rangeFrom_->text(), rangeTo_->text()));
        return;
    }
    // An open end is the log's end and moves with it; a typed end stays where it was asked for, so
    // following stops.
    view_->setFollowing(to->isEmpty());
    view_->showStoredRange(*from, *to);
}

void TrendWindow::print(QPrinter *printer)
{
    // The plot as on screen, as large as the page takes it, keeping its shape.
    QPainter painter(printer);
    const QRect page = painter.viewport();
    QSize size = view_->size();
    // A view of 1100 by 600 on a page of 2200 by 3000 becomes 2200 by 1200. It is drawn from the
    // page's top left corner, the rest of the page staying blank.
    size.scale(page.size(), Qt::KeepAspectRatio);
    view_->render(&painter, QRectF(QPointF(page.topLeft()), QSizeF(size)));
}
