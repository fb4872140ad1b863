#pragma once

#include "tools/trend/trendreducer.h"
#include "tools/trend/trendsource.h"

#include <QMainWindow>
#include <QTimer>

class QLabel;
class TrendView;

// The trend viewer's window: the plot, a note above it for a log that cannot be read or holds
// no records, the range shown in the status bar, and "Export CSV..." for that range. While it is
// open the log is read again every 400 ms, so that new records show within half a second of
// their logging.
class TrendWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TrendWindow(const QString &logPath, QWidget *parent = nullptr);

    TrendView *view() const { return view_; }
    QLabel *note() const { return note_; }
    // Follows the log now instead of at the next tick.
    void poll();

private:
    void exportShownRange();
    void describeShown();

    TrendSource source_;
    TrendReducer reducer_;
    TrendView *view_;
    QLabel *note_;
    QTimer follow_;
};
