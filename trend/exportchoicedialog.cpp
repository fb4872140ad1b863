#include "trend/exportchoicedialog.h"

#include "trend/channels.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ExportChoiceDialog::ExportChoiceDialog(const Scope &shown, const Scope &everything, QWidget *parent)
    : QDialog(parent), shown_(new QRadioButton), everything_(new QRadioButton)
{
    setObjectName(QStringLiteral("exportChoice"));
    setWindowTitle(QStringLiteral("Export CSV"));
    shown_->setObjectName(QStringLiteral("exportShown"));
    everything_->setObjectName(QStringLiteral("exportEverything"));
    shown_->setText(QStringLiteral("What is shown: %1").arg(describe(shown)));
    everything_->setText(QStringLiteral("The whole log: %1").arg(describe(everything)));
    shown_->setEnabled(shown.records > 0);
    (shown.records > 0 ? shown_ : everything_)->setChecked(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export..."));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The CSV takes:")));
    layout->addWidget(shown_);
    layout->addWidget(everything_);
    layout->addWidget(buttons);
}

bool ExportChoiceDialog::takesEverything() const
{
    return everything_->isChecked();
}

QString ExportChoiceDialog::describe(const Scope &scope)
{
    if (scope.records <= 0)
        return QStringLiteral("no records");
    const QString records = scope.records == 1
                                ? QStringLiteral("1 record at %1").arg(scope.from)
                                : QStringLiteral("%1 records from %2 to %3")
                                      .arg(QLocale().toString(scope.records), scope.from, scope.to);
    const QString channels =
        scope.channels.size() == TrendChannels::count ? QStringLiteral("all eight channels")
        : scope.channels.isEmpty()
            ? QStringLiteral("no channel")
            : QStringLiteral("the channels %1").arg(scope.channels.join(u", "));
    return QStringLiteral("%1; %2").arg(records, channels);
}
