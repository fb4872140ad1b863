#pragma once

#include "trend/spanstatistics.h"

#include <QDialog>

#include <array>

class QLabel;
class QProgressBar;
class QTableWidget;

// The statistics of a span of the trend as a table, a row for each shown line, with "Copy"
// to take it as tab-separated text to the clipboard. It shows a progress bar while the log is
// read longer than half a second.
class SpanStatisticsDialog : public QDialog
{
    Q_OBJECT

public:
    // What a row tells of its line: its label and the decimals its values show.
    struct Line {
        int line = 0;
        QString label;
        int decimals = 0;
    };

    // `span` names the span ("2026-12-22 14:00:00.000 to ..."); the statistics of `runs` are
    // read on another thread.
    SpanStatisticsDialog(const QString &path, const QList<SpanStatistics::Run> &runs,
                         const QString &span, const QList<Line> &lines, QWidget *parent = nullptr);

    QTableWidget *table() const { return table_; }
    bool isComputing() const { return statistics_->isRunning(); }
    // The table as "Copy" puts it on the clipboard.
    QString text() const;

private:
    void fill();

    SpanStatistics *statistics_;
    QList<Line> lines_;
    QLabel *title_;
    QProgressBar *progress_;
    QTableWidget *table_;
};
