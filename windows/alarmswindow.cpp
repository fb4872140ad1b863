/*
 * Lists the session's alarms in a table and lets the operator acknowledge those selected. A signal
 * of changed alarms, channel settings or records leads to showAlarms(), which rebuilds the table
 * from the session's monitor. shown_ holds the alarm behind each row, and the selected rows are
 * turned back into alarms through it, so table and shown_ must change together.
 */
#include "windows/alarmswindow.h"

#include "logging/datetimetext.h"
#include "session/alarmtext.h"
#include "session/dashboardsession.h"
#include "windows/look.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {
// An invalid time gives an empty cell.
QString timeText(const QDateTime &at)
{
    return at.isValid() ? dateTimeText(at) : QString();
}
} // namespace

AlarmsWindow::AlarmsWindow(DashboardSession &session, QWidget *parent)
    : QWidget(parent), session_(session), list_(new QTableWidget(0, Acknowledged + 1, this)),
      acknowledge_(new QPushButton(tr("Acknowledge"), this))
{
    setObjectName(QStringLiteral("AlarmsWindow"));
    setWindowTitle(tr("Alarms"));
    setWindowIcon(applicationIcon());

    list_->setObjectName(QStringLiteral("alarmList"));
    list_->setHorizontalHeaderLabels(
        {tr("Alarm"), tr("Started"), tr("Value"), tr("Ended"), tr("Extreme"), tr("Acknowledged")});
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setColumnWidth(What, 190);
    for (const Column column : {Started, Ended, Acknowledged})
        list_->setColumnWidth(column, 140);
    for (const Column column : {Value, Extreme})
        list_->setColumnWidth(column, 80);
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
    // The settings name the alarms; a load recalls the log's, a delete takes them away.
    connect(&session_.settings(), &OperatorSettings::channelSettingsChanged, this,
            &AlarmsWindow::showAlarms);
    for (const auto change : {&DashboardSession::loaded, &DashboardSession::recordsDeleted})
        connect(&session_, change, this, &AlarmsWindow::showAlarms);
    // Fills the table with the alarms that are there before the first signal, and sets the
    // button's first state.
    showAlarms();
}

// Carries the selection over by alarm, not by row: a new alarm on top moves the others down.
void AlarmsWindow::showAlarms()
{
    // Taken before shown_ is refilled, since selectedAlarms() looks the selected rows up in it.
    const std::vector<Alarm> selected = selectedAlarms();
    const AlarmMonitor &monitor = session_.alarms();
    shown_.assign(monitor.active().rbegin(), monitor.active().rend());
    shown_.insert(shown_.end(), monitor.ended().rbegin(), monitor.ended().rend());
    // The first row of the recalled alarms: with 1 active and 2 ended it is 3, so rows 0 to 2 come
    // before them.
    const auto firstRecalled = int(shown_.size());
    shown_.insert(shown_.end(), monitor.recalled().rbegin(), monitor.recalled().rend());

    const ChannelSettingsSet &settings = session_.settings().channelSettings();
    // Unblocked, selection changes would run enableAcknowledge() while rows and shown_ are out of
    // step; the call at the end does it once instead.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    list_->setRowCount(int(shown_.size()));
    for (int row = 0; row < int(shown_.size()); ++row) {
        const Alarm &alarm = shown_[std::size_t(row)];
        // In the order of Column, whose values index this array. A recalled alarm without an end
        // reads as not seen to end, since only the rows before firstRecalled can be called active.
        const QString texts[] = {
            AlarmText::title(alarm, settings),
            timeText(alarm.startedAt),
            AlarmText::valueText(alarm.startValue, alarm.channel, settings),
            !alarm.isActive()     ? timeText(alarm.endedAt)
            : row < firstRecalled ? QCoreApplication::translate("AlarmsWindow", "active")
                                  : QCoreApplication::translate("AlarmsWindow", "not seen to end"),
            AlarmText::valueText(alarm.extreme, alarm.channel, settings),
            timeText(alarm.acknowledgedAt),
        };
        for (int column = What; column <= Acknowledged; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (row < firstRecalled && alarm.isActive() && !alarm.isAcknowledged())
                item->setForeground(Qt::red);
            list_->setItem(row, column, item);
        }
        if (std::any_of(selected.begin(), selected.end(),
                        [&alarm](const Alarm &one) { return one.isSameAlarm(alarm); }))
            list_->selectionModel()->select(list_->model()->index(row, What),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    }
    enableAcknowledge();
}

// A selected row yields an item for each of its six cells; the set reduces them to one row number,
// from top to bottom.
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
    // One unacknowledged alarm in the selection is enough; with nothing selected any_of gives
    // false and the button is off.
    const std::vector<Alarm> selected = selectedAlarms();
    acknowledge_->setEnabled(std::any_of(selected.begin(), selected.end(),
                                         [](const Alarm &one) { return !one.isAcknowledged(); }));
}

void AlarmsWindow::acknowledgeSelected()
{
    // The loop runs over copies, so it goes on undisturbed if an acknowledgement makes
    // showAlarms() refill shown_.
    for (const Alarm &alarm : selectedAlarms())
        session_.acknowledgeAlarm(alarm);
}
