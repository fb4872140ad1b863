#include "tools/trend/trendwindow.h"

#include "tools/trend/csvexport.h"
#include "tools/trend/trendview.h"

#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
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

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Export CSV..."), this, &TrendWindow::exportShownRange);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);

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
    statusBar()->showMessage(
        QStringLiteral("Showing rows %1 to %2 of %3 to %4")
            .arg(locale.toString(view_->shownFrom()), locale.toString(view_->shownTo()),
                 locale.toString(source_.firstRowid()), locale.toString(source_.lastRowid())));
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
    QString error;
    if (!CsvExport::writeFile(source_.path(), {first->dateTime, last->dateTime}, path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}
