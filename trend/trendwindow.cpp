#include "trend/trendwindow.h"

#include "trend/csvexport.h"
#include "trend/trendview.h"

#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// New records show within half a second of their logging: a poll's work takes a few tens of
// milliseconds at most. Each poll of a zoomed plot scrolls and so redraws it, the most costly
// part of following, so the polls are as few as that allows.
constexpr int followIntervalMs = 400;
} // namespace

TrendWindow::TrendWindow(const QString &logPath, QWidget *parent)
    : QMainWindow(parent), source_(logPath), reducer_(logPath),
      view_(new TrendView(&source_, &reducer_)), note_(new QLabel)
{
    setWindowTitle(QStringLiteral("%1 - Data Logger Trend").arg(logPath));
    resize(1100, 640);

    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu_->addAction(QStringLiteral("&Export CSV..."), this, &TrendWindow::exportShownRange);

    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    note_->setMargin(8);
    note_->hide();
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(note_);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    view_->setFocus();

    connect(view_, &TrendView::shownChanged, this, &TrendWindow::describeShown);
    connect(&follow_, &QTimer::timeout, this, &TrendWindow::poll);
    if (source_.open()) {
        view_->logChanged(TrendSource::Change::Replaced);
        follow_.start(followIntervalMs);
    }
    describeShown();
}

void TrendWindow::poll()
{
    view_->logChanged(source_.poll());
    describeShown();
}

void TrendWindow::describeShown()
{
    QString problem = source_.error();
    if (problem.isEmpty() && source_.isEmpty())
        problem = QStringLiteral("The log holds no records.");
    note_->setText(problem);
    note_->setVisible(!problem.isEmpty());

    if (source_.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    const QLocale locale;
    const auto timeText = [](double msecs) {
        return QDateTime::fromMSecsSinceEpoch(qint64(msecs))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    const qint64 records = view_->shownRecords();
    statusBar()->showMessage(
        QStringLiteral("%1 shown, from %2 to %3")
            .arg(records < 0 ? QStringLiteral("Reading the records")
                             : locale.toString(records) + QStringLiteral(" records"),
                 timeText(view_->shownFromMsecs()), timeText(view_->shownToMsecs())));
}

void TrendWindow::exportShownRange()
{
    const std::optional<TrendRecord> first = source_.recordFrom(view_->shownFrom());
    const std::optional<TrendRecord> last = source_.recordUpTo(view_->shownTo());
    if (!first || !last) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("No records are shown."));
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QStringLiteral("daq.csv"),
                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    QSaveFile out(path);
    QString error;
    if (!out.open(QIODevice::WriteOnly))
        error = QStringLiteral("Cannot write \"%1\": %2.").arg(path, out.errorString());
    else if (CsvExport::write(source_.path(), {first->dateTime, last->dateTime}, &out, &error) &&
             !out.commit())
        error = QStringLiteral("Cannot write \"%1\": %2.").arg(path, out.errorString());
    if (!error.isEmpty())
        QMessageBox::warning(this, windowTitle(), error);
}
