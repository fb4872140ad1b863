#include "windows/messagebox.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace Messages {
namespace {
Handler &handler()
{
    static Handler instance;
    return instance;
}

QMessageBox::Icon iconOf(int style)
{
    return (style & 0xF0) == Critical ? QMessageBox::Critical : QMessageBox::NoIcon;
}
} // namespace

int ask(QWidget *parent, const Request &request)
{
    if (handler())
        return handler()(request);

    QMessageBox box(iconOf(request.style), request.title, request.prompt, QMessageBox::NoButton,
                    parent);
    if (!request.choices.isEmpty()) {
        QList<QAbstractButton *> buttons;
        for (const QString &choice : request.choices)
            buttons << box.addButton(choice, QMessageBox::ActionRole);
        box.exec();
        return int(buttons.indexOf(box.clickedButton()));
    }
    const bool yesNo = (request.style & 0x0F) == YesNo;
    if (yesNo) {
        box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        // A Yes/No box has two buttons; a default of the second or of a button that does not
        // exist falls to No, so that Enter never confirms by accident.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    } else {
        box.addButton(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    if (!yesNo)
        return Ok;
    return pressed == QMessageBox::Yes ? Yes : No;
}

void showError(QWidget *parent, const QString &message)
{
    // The box carries the name of the window it speaks for.
    const QString title = parent ? parent->window()->windowTitle().trimmed() : QString();
    ask(parent, {message, title, Critical});
}

QWidget *showProgress(QWidget *parent, const QString &prompt)
{
    const QString title = parent ? parent->window()->windowTitle().trimmed() : QString();
    auto *box =
        new QMessageBox(QMessageBox::Information, title, prompt, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("progress"));
    box->setStandardButtons(QMessageBox::NoButton);
    box->setWindowModality(Qt::WindowModal);
    box->show();
    return box;
}

QString countText(qint64 count)
{
    return QLocale(QLocale::English).toString(count);
}

QString recordsText(qint64 count)
{
    return count == 1 ? QCoreApplication::translate("Messages", "1 record")
                      : QCoreApplication::translate("Messages", "%1 records").arg(countText(count));
}

void setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace Messages
