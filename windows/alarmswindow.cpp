#include "windows/alarmswindow.h"

#include "logging/datetimetext.h"
#include "session/alarmtext.h"
#include "session/dashboardsession.h"
#include "windows/look.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {
QString timeText(const QDateTime &at)
{
    return at.isValid() ? dateTimeText(at) : QString();
}

bool sameAlarm(const Alarm &one, const Alarm &other)
{
    return one.kind == other.kind && one.channel == other.channel &&
           one.startedAt == other.startedAt;
}
} // namespace

AlarmsWindow::AlarmsWindow(DashboardSession &session, QWidget *parent)
    : QWidget(parent), session_(session), list_(new QTableWidget(0, Acknowledged + 1, this)),
      acknowledge_(new QPushButton(QStringLiteral("Acknowledge"), this))
{
    setObjectName(QStringLiteral("AlarmsWindow"));
    setWindowTitle(QStringLiteral("Alarms"));
    setWindowIcon(applicationIcon());

    list_->setObjectName(QStringLiteral("alarmList"));
    list_->setHorizontalHeaderLabels(
        {"Alarm", "Started", "Value", "Ended", "Extreme", "Acknowledged"});
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setColumnWidth(What, 220);
    for (const Column column : {Started, Ended, Acknowledged})
        list_->setColumnWidth(column, 150);
    acknowledge_->setObjectName(QStringLiteral("acknowledge"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(acknowledge_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(acknowledge_, &QPushButton::clicked, this, &AlarmsWindow::acknowledgeSelected);
    connect(list_, &QTableWidget::itemSelectionChanged, this, &AlarmsWindow::enableAcknowledge);
    connect(&session_.alarms(), &AlarmMonitor::alarmChanged, this, &AlarmsWindow::showAlarms);
    connect(&session_, &DashboardSession::channelSettingsChanged, this,
            &AlarmsWindow::showAlarms);
    showAlarms();
}

void AlarmsWindow::showAlarms()
{
    const std::vector<Alarm> selected = selectedAlarms();
    const std::deque<Alarm> &alarms = session_.alarms().alarms();
    shown_.assign(alarms.rbegin(), alarms.rend());
    std::stable_partition(shown_.begin(), shown_.end(),
                          [](const Alarm &alarm) { return alarm.isActive(); });

    const ChannelSettingsSet &settings = session_.channelSettings();
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    list_->setRowCount(int(shown_.size()));
    for (int row = 0; row < int(shown_.size()); ++row) {
        const Alarm &alarm = shown_[std::size_t(row)];
        const QString texts[] = {
            AlarmText::title(alarm, settings),
            timeText(alarm.startedAt),
            AlarmText::valueText(alarm.startValue, alarm.channel, settings),
            alarm.isActive() ? QStringLiteral("active") : timeText(alarm.endedAt),
            AlarmText::valueText(alarm.extreme, alarm.channel, settings),
            timeText(alarm.acknowledgedAt),
        };
        for (int column = What; column <= Acknowledged; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (alarm.isActive() && !alarm.isAcknowledged())
                item->setForeground(Qt::red);
            list_->setItem(row, column, item);
        }
        if (std::any_of(selected.begin(), selected.end(),
                        [&](const Alarm &one) { return sameAlarm(one, alarm); }))
            list_->selectRow(row);
    }
    enableAcknowledge();
}

std::vector<Alarm> AlarmsWindow::selectedAlarms() const
{
    std::set<int> rows;
    for (const QTableWidgetItem *item : list_->selectedItems())
        rows.insert(item->row());
    std::vector<Alarm> selected;
    for (const int row : rows) {
        if (row < int(shown_.size()))
            selected.push_back(shown_[std::size_t(row)]);
    }
    return selected;
}

void AlarmsWindow::enableAcknowledge()
{
    const std::vector<Alarm> selected = selectedAlarms();
    acknowledge_->setEnabled(std::any_of(selected.begin(), selected.end(),
                                         [](const Alarm &one) { return !one.isAcknowledged(); }));
}

void AlarmsWindow::acknowledgeSelected()
{
    for (const Alarm &alarm : selectedAlarms())
        session_.acknowledgeAlarm(alarm);
}
