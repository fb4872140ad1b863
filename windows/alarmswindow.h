#pragma once

#include "logging/alarm.h"

#include <QWidget>

#include <vector>

class DashboardSession;
class QPushButton;
class QTableWidget;

// The Alarms window: the active alarms first, the newest on top, then those that ended, the
// newest first; "Acknowledge" acknowledges the alarms selected. An active alarm not yet
// acknowledged shows in red.
class AlarmsWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column { What, Started, Value, Ended, Extreme, Acknowledged };

    explicit AlarmsWindow(DashboardSession &session, QWidget *parent = nullptr);

private:
    void showAlarms();
    void acknowledgeSelected();
    void enableAcknowledge();
    std::vector<Alarm> selectedAlarms() const;

    DashboardSession &session_;
    QTableWidget *list_;
    QPushButton *acknowledge_;
    std::vector<Alarm> shown_; // by row
};
