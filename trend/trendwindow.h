#pragma once

#include "trend/trendloader.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QVBoxLayout;
class QLabel;
class QMenu;
class QPrinter;
class QProgressDialog;
class TrendView;

// The trend's window, inside the program and in daq-trend: the plot, a tool bar with the ranges
// to pick, the follow switch and End, a note above the plot for a log that cannot be read or
// holds no records, what is shown in the status bar, "Export CSV..." for the range and the
// channels shown or the whole log, and "Save Image..." for the plot. While it is open the log is read again every 400 ms, so that new
// records show within half a second of their logging.
class TrendWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TrendWindow(const QString &logPath, QWidget *parent = nullptr,
                         TrendChannels::ReadingsAs readings = TrendChannels::ReadingsAs::Values);
    ~TrendWindow() override;

    TrendView *view() const { return view_; }
    // Where a program that shows the window alone adds its own commands.
    QMenu *fileMenu() const { return fileMenu_; }
    QLabel *note() const { return note_; }
    // Follows the log now instead of at the next tick, as soon as the log is read.
    void poll();
    // For a window shown alone: "Open..." and the recent logs (the user's settings) in its File
    // menu, this window's log the newest of them.
    void enableOpening();
    // Shows another log instead, and remembers it among the recent ones.
    void openLog(const QString &logPath);
    // The plot as it is on screen: SVG or PDF for a path that ends in .svg or .pdf, else PNG.
    // False with *error saying why, and no file, when it cannot be written.
    bool saveImage(const QString &path, QString *error);
    // The plot on the printer's page ("File > Print..." asks for the printer first).
    void print(QPrinter *printer);

private:
    // What an export on its thread has written, and the operator's Cancel.
    struct ExportProgress {
        std::atomic<qint64> records = 0;
        std::atomic<bool> cancelled = false;
    };

    // What is shown, or the whole log, as the operator picks in the dialog.
    void exportCsv();
    // The export's file is whole or gone: the progress goes, and a failure is told.
    void finishExport();
    // What the poll found: the log opened, grown or replaced.
    void takePoll(TrendSource::Change change);
    void describeShown();
    void saveImageAs();
    // The range typed in the tool bar's two fields, in the forms that --from and --to take.
    void showTypedRange();
    void load(const QString &logPath);
    // The log opened: it heads the recent logs, kept in the settings.
    void remember(const QString &logPath);
    void showRecent(const QStringList &recent);

    const TrendChannels::ReadingsAs readings_;
    std::unique_ptr<TrendLoader> loader_;
    TrendView *view_ = nullptr;
    QLabel *note_;
    QVBoxLayout *layout_;
    QMenu *fileMenu_;
    QMenu *recentMenu_ = nullptr;
    QComboBox *range_;
    QLineEdit *rangeFrom_;
    QLineEdit *rangeTo_;
    QAction *follow_;
    QAction *exportAction_;
    std::shared_ptr<ExportProgress> exporting_;
    QFutureWatcher<QString> exportWatcher_;
    QPointer<QProgressDialog> exportProgress_;
    QTimer polls_;
    bool opened_ = false;
};
