#pragma once

#include "acquisition/channelreadings.h"
#include "windows/delayedprogress.h"
#include "windows/pacedupdate.h"

#include <QWidget>

#include <array>

class DashboardSession;
class LogView;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The dashboard window Form1: the eight readings, the working-channel ticks, the log grid and
// the command buttons, shown over a loaded dashboard session that outlives the window.
class DashboardWindow : public QWidget
{
    Q_OBJECT
public:
    // The session must be loaded; closing the window unloads it, and so does destroying a
    // window that was not closed. Only that load: a load made after the close is another
    // window's.
    explicit DashboardWindow(DashboardSession &session, QWidget *parent = nullptr);
    ~DashboardWindow() override;

signals:
    void aboutRequested();
    // "EXIT" answered Yes: the owner ends the program at once.
    void exitConfirmed();
    // The session's load that this window showed is unloaded: the window is done with.
    void released();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void createSensorBox(QWidget *in, const char *name, const QString &caption, QRect where,
                         Channel channel, QRect readingPlace, qreal readingPoints,
                         const char *pictureName, QRect picturePlace);
    void createCheckBox(QWidget *in, Channel channel, QRect where);
    void orderTabs();
    void bindToSession();
    // Both at once, whatever the pace: at Stop and when the channel settings change.
    void showLatestTexts();
    void showReadings();
    void showRecordCount();
    // Names, units and the pictures that stand for °C, as the channel settings say.
    void showChannelSettings();
    void confirmDeleteAll();
    void confirmExit();
    void start();

    DashboardSession &session_;
    bool released_ = false;

    LogView *logView_ = nullptr;
    QLabel *recordCountLabel_ = nullptr;
    QPushButton *startButton_ = nullptr;
    QPushButton *stopButton_ = nullptr;
    QPushButton *deleteAllButton_ = nullptr;
    QPushButton *aboutButton_ = nullptr;
    QPushButton *exitButton_ = nullptr;
    PerChannel<QLabel *> readingLabels_{};
    PerChannel<QFont> readingFonts_{}; // each label's own, for a text that fits
    PerChannel<bool> alarmShown_{};
    PerChannel<QGroupBox *> sensorBoxes_{};
    PerChannel<QLabel *> unitPictures_{};
    // In the picture's place, for a unit other than °C.
    PerChannel<QLabel *> unitLabels_{};
    PerChannel<QCheckBox *> workingChannelBoxes_{};
    // The readings and the count change with every receipt; their labels take the latest
    // texts at a reader's pace, each on its own: the count changes a commit after the readings.
    PacedUpdate readingsPace_;
    PacedUpdate recordCountPace_;
    // What a Start that waits for the disk longer than a moment tells the operator, and a
    // delete.
    DelayedProgress startWait_;
    DelayedProgress deleteWait_;
};
