/*
 * Shows per-line statistics of a log span in a table that can be copied as text. The constructor
 * builds the widgets and starts the reading on another thread; its finished signal leads to
 * fill(), which writes either the rows or the error. Until then the table has its heads but no
 * rows, and text() reads whatever the widgets hold at that moment.
 */
#include "trend/spanstatisticsdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long a reading of the log may take before the dialog shows that it goes on.
constexpr int progressDelayMs = 500;

} // namespace

SpanStatisticsDialog::SpanStatisticsDialog(const QString &path,
                                           const QList<SpanStatistics::Run> &runs,
                                           const QString &span, const QList<Line> &lines,
                                           QWidget *parent)
    : QDialog(parent), statistics_(new SpanStatistics(path, this)), lines_(lines),
      title_(new QLabel(span)), progress_(new QProgressBar), table_(new QTableWidget)
{
    setWindowTitle(tr("Statistics"));
    // Closing deletes the dialog, and statistics_ with it as its child, so the dialog must be
    // created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // A range of 0 to 0 makes the bar a busy indicator, as the reading reports no progress.
    progress_->setRange(0, 0);
    progress_->hide();
    table_->setColumnCount(5);
    table_->setHorizontalHeaderLabels(
        {tr("Channel"), tr("Min"), tr("Max"), tr("Mean"), tr("Count")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton *copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(text()); });
    // The Close button has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(progress_);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(520, 320);

    // Connected before start(), so that no end of the reading can be missed.
    connect(statistics_, &SpanStatistics::finished, this, &SpanStatisticsDialog::fill);
    statistics_->start(runs);
    // With `this` as context the timer's call is dropped if the dialog is gone by then. A reading
    // that ended sooner never shows the bar.
    QTimer::singleShot(progressDelayMs, this, [this] {
        if (statistics_->isRunning())
            progress_->show();
    });
}

void SpanStatisticsDialog::fill()
{
    progress_->hide();
    // On an error the reason takes the title's place and the table stays without rows.
    if (!statistics_->error().isEmpty()) {
        title_->setText(statistics_->error());
        return;
    }
    table_->setRowCount(int(lines_.size()));
    for (int row = 0; row < lines_.size(); ++row) {
        const Line &line = lines_[row];
        // The row follows the order of lines_, but the result is indexed by the line's own number,
        // which must be below TrendChannels::count.
        const ChannelStatistics &each = statistics_->result()[line.line];
        // With a count of 0 the figures stand for no reading, so the cell says so instead of
        // showing a number.
        const auto number = [&](double value, int decimals) {
            return each.count == 0 ? tr("none") : roundedText(value, decimals);
        };
        // The mean of whole counts has decimals of its own.
        const QStringList cells{line.label, number(each.min, line.decimals),
                                number(each.max, line.decimals),
                                number(each.mean, line.decimals + 2), QString::number(each.count)};
        // The cells must stay in the order of the column heads set in the constructor.
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table_->resizeColumnsToContents();
}

QString SpanStatisticsDialog::text() const
{
    // The title comes first, then the heads, then the rows: two shown lines give four lines of
    // text. Before fill() has run, or after an error, only the first two are there.
    QStringList rows{title_->text()};
    QStringList heads;
    for (int column = 0; column < table_->columnCount(); ++column)
        heads << table_->horizontalHeaderItem(column)->text();
    rows << heads.join(u'\t');
    for (int row = 0; row < table_->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table_->columnCount(); ++column)
            cells << table_->item(row, column)->text();
        rows << cells.join(u'\t');
    }
    return rows.join(u'\n') + u'\n';
}
