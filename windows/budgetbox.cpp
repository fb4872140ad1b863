/*
 * Edits a DiskBudget in two spin boxes: show() fills them and chosen() reads them back, converting
 * between bytes and gigabytes.
 */
#include "windows/budgetbox.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>

#include <cmath>

namespace {
constexpr double bytesPerGigabyte = 1e9;
} // namespace

BudgetBox::BudgetBox(QWidget *parent) : QGroupBox(tr("Disk budget"), parent)
{
    setObjectName(QStringLiteral("budget"));
    keepDays_ = new QSpinBox(this);
    keepDays_->setObjectName(QStringLiteral("keepDays"));
    keepDays_->setRange(0, 100 * 365);
    keepDays_->setSpecialValueText(tr("All"));
    keepDays_->setSuffix(tr(" days"));
    keepGigabytes_ = new QDoubleSpinBox(this);
    keepGigabytes_->setObjectName(QStringLiteral("keepGigabytes"));
    keepGigabytes_->setRange(0, 1e6);
    // The finest step is 1,000,000 bytes: a budget of 1,234,567,890 bytes shows as 1.235 and is
    // read back as 1,235,000,000.
    keepGigabytes_->setDecimals(3);
    keepGigabytes_->setSpecialValueText(tr("No bound"));
    keepGigabytes_->setSuffix(tr(" GB"));
    auto *form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(tr("Keep the last:"), keepDays_);
    form->addRow(tr("At most:"), keepGigabytes_);
}

void BudgetBox::show(const DiskBudget &budget)
{
    // Negative bounds show as 0, and the box cuts what exceeds its range: 40000 days becomes
    // 36500.
    keepDays_->setValue(std::max(0, budget.keepDays));
    keepGigabytes_->setValue(double(std::max<qint64>(0, budget.keepBytes)) / bytesPerGigabyte);
}

DiskBudget BudgetBox::chosen() const
{
    // Rounded, as a decimal fraction is seldom exact in binary and truncation could lose a byte.
    return {keepDays_->value(), qint64(std::llround(keepGigabytes_->value() * bytesPerGigabyte))};
}
