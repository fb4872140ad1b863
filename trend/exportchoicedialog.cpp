/*
 * Offers an export's two scopes as radio buttons labelled by describe(), with OK and Cancel
 * closing the dialog through accept and reject; which one is picked is then read from
 * takesEverything().
 */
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
    setWindowTitle(tr("Export CSV"));
    shown_->setObjectName(QStringLiteral("exportShown"));
    everything_->setObjectName(QStringLiteral("exportEverything"));
    shown_->setText(tr("What is shown: %1").arg(describe(shown)));
    everything_->setText(tr("The whole log: %1").arg(describe(everything)));
    // With no records shown this choice is greyed out and the next line checks the whole log
    // instead, so one button is checked from the start.
    shown_->setEnabled(shown.records > 0);
    (shown.records > 0 ? shown_ : everything_)->setChecked(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Only the text changes: the button keeps its accept role, so accepted() still fires.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export..."));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The CSV takes:")));
    // The buttons were created without a parent; the layout gives them the dialog, which then
    // deletes them, and as siblings they uncheck each other.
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
        return tr("no records");
    const QString records = scope.records == 1
                                ? tr("1 record at %1").arg(scope.from)
                                : tr("%1 records from %2 to %3")
                                      .arg(QLocale().toString(scope.records), scope.from, scope.to);
    const QString channels =
        scope.channels.size() == TrendChannels::count ? tr("all eight channels")
        : scope.channels.isEmpty()                    ? tr("no channel")
                                   : tr("the channels %1").arg(scope.channels.join(u", "));
    // Both arguments go in at once, so that a "%1" within a channel's name is left as it is.
    return QStringLiteral("%1; %2").arg(records, channels);
}
