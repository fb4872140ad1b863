#pragma once

#include "logging/diskbudget.h"

#include <QGroupBox>

class QDoubleSpinBox;
class QSpinBox;

// The "Disk budget" group of the settings window: how many days and how many gigabytes of the
// log are kept, 0 for no bound ("All"), as the operator sets them.
class BudgetBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit BudgetBox(QWidget *parent = nullptr);

    void show(const DiskBudget &budget);
    DiskBudget chosen() const;

private:
    QSpinBox *keepDays_ = nullptr;
    QDoubleSpinBox *keepGigabytes_ = nullptr;
};
