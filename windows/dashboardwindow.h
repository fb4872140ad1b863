#pragma once

#include "acquisition/channelreadings.h"

#include <QWidget>

#include <array>

class DashboardSession;
class LogView;
class QCheckBox;
class QLabel;
class QPushButton;

// The dashboard window: the eight readings, the working-channel ticks, the log grid and the
// command buttons, shown over a loaded dashboard session that outlives the window.
class DashboardWindow : public QWidget
{
    Q_OBJECT
public:
    // The session must be loaded; closing the window unloads it.
    explicit DashboardWindow(DashboardSession &session, QWidget *parent = nullptr);
    ~DashboardWindow() override;

signals:
    void aboutRequested();
    // "EXIT" answered Yes: the owner ends the program at once.
    void exitConfirmed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void createSensorBox(QWidget *in, const char *name, const QString &caption, QRect where,
                         ChannelIndex channel, QRect readingPlace, qreal readingPoints,
                         const char *pictureName, QRect picturePlace);
    void createCheckBox(QWidget *in, ChannelIndex channel, QRect where);
    void orderTabs();
    void bindToSession();
    void confirmDeleteAll();
    void confirmExit();

    DashboardSession &session_;

    LogView *fg = nullptr;
    QLabel *Label13 = nullptr;
    QPushButton *start = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
    std::array<QLabel *, channelCount> Label2{};
    std::array<QCheckBox *, channelCount> Check1{};
};
