#include "session/rememberedbudget.h"

#include "session/dashboardsession.h"
#include "session/setupfile.h"

#include <QSettings>

#include <cmath>

namespace {
const QString daysKey = QStringLiteral("budget/keep_days");
const QString gigabytesKey = QStringLiteral("budget/keep_gb");
constexpr double bytesPerGigabyte = 1e9;
} // namespace

RememberedBudget::RememberedBudget(DashboardSession &session, SetupFile &file,
                                   std::optional<DiskBudget> fromCommandLine, QObject *parent)
    : QObject(parent)
{
    session.settings().setBudget(
        fromCommandLine ? *fromCommandLine : read(QSettings(file.path(), QSettings::IniFormat)));
    connect(&session.settings(), &OperatorSettings::budgetChanged, this, [&session, &file] {
        file.writeWith(
            [budget = session.settings().budget()](QSettings &ini) { write(ini, budget); });
    });
}

DiskBudget RememberedBudget::read(const QSettings &file)
{
    // A value that is no number, or a negative one, sets no bound: the log is never cut by a
    // mistyped line.
    DiskBudget budget;
    bool ok = false;
    if (const int days = file.value(daysKey).toInt(&ok); ok && days > 0)
        budget.keepDays = days;
    if (const double gigabytes = file.value(gigabytesKey).toDouble(&ok); ok && gigabytes > 0)
        budget.keepBytes = qint64(std::llround(gigabytes * bytesPerGigabyte));
    return budget;
}

void RememberedBudget::write(QSettings &file, const DiskBudget &budget)
{
    // No bound leaves no line, so that a file written with the defaults is as it always was.
    if (budget.keepDays > 0)
        file.setValue(daysKey, budget.keepDays);
    else
        file.remove(daysKey);
    if (budget.keepBytes > 0)
        file.setValue(gigabytesKey, double(budget.keepBytes) / bytesPerGigabyte);
    else
        file.remove(gigabytesKey);
}
