#pragma once

#include <QLabel>

class DashboardSession;

// Port 1's state in words, at the right end of the main window's menu bar, where it moves no
// window and no menu item: receiving on its device, stopped, or lost and trying again.
class PortStateLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PortStateLabel(DashboardSession &session, QWidget *parent = nullptr);

private:
    void watchLink();
    void showState();

    DashboardSession &session_;
};
