#pragma once

#include "logging/diskbudget.h"

#include <QObject>

#include <optional>

class DashboardSession;
class QSettings;
class SetupFile;

// The disk budget kept from one run to the next in the section [budget] of the setup file
// (keep_days, keep_gb; 0 or missing: no bound): it goes into the session at the start, unless
// the command line chose one, and each change the operator makes is written back.
class RememberedBudget : public QObject
{
    Q_OBJECT
public:
    RememberedBudget(DashboardSession &session, SetupFile &file,
                     std::optional<DiskBudget> fromCommandLine, QObject *parent = nullptr);

    static DiskBudget read(const QSettings &file);
    static void write(QSettings &file, const DiskBudget &budget);
};
