#pragma once

#include <QLabel>

class DashboardSession;

// Port 1's state in words, at the right end of the main window's menu bar, where it moves no
// window and no menu item: receiving on its device, stopped, or lost and trying again. A text
// longer than the room beside the menu items is shortened in its middle, and shows whole in
// its tooltip.
class PortStateLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PortStateLabel(DashboardSession &session, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchLink();
    void showState();
    void fitMenuBar();

    DashboardSession &session_;
    QString wholeText_;
};
