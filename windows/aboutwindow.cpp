#include "windows/aboutwindow.h"
#include "windows/look.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>

namespace {
QString contactLine()
{
    // Each run of blanks is too long to share a line in Label3's width, so the name, the mail
    // address and the web address each wrap onto a line of their own.
    const QString gap(26, QLatin1Char(' '));
    return QCoreApplication::translate("AboutWindow", "Author: A. Developer") + gap +
           QCoreApplication::translate("AboutWindow", "Email: daq@example.org") + gap +
           QCoreApplication::translate("AboutWindow", "Web: http://www.example.org");
}

void whiteLabel(QWidget *in, const char *name, const QString &text, QRect where, const QFont &font)
{
    auto *label = new QLabel(text, in);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
}
} // namespace

AboutWindow::AboutWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("About..."));
    setWindowIcon(applicationIcon());
    setFixedSize(twips(8490, 4050));

    whiteLabel(this, "Label1", tr(" Data Acquisition and Logging System "),
               twips(120, 120, 7935, 1335), arial(26.25));
    whiteLabel(this, "Label2",
               tr("This software is a part of the Data Acquisition Project. This "
                  "Application receives data from the serial port of PC and saves "
                  "the data in the file which can be read on the dash board."),
               twips(240, 1320, 6735, 1335), arial(14.25));
    whiteLabel(this, "Label3", contactLine(), twips(240, 2760, 5415, 1095), arial(15.75));

    auto *closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("Command1"));
    closeButton->setGeometry(twips(5640, 3000, 2055, 735));
    closeButton->setFont(arial(20.25, true));
    connect(closeButton, &QPushButton::clicked, this, &AboutWindow::hideWindow);
    // The button is the one control that takes the focus; the window hands it on.
    setFocusProxy(closeButton);
}

void AboutWindow::paintEvent(QPaintEvent *)
{
    // Painted rather than set in the palette, so the button keeps the platform's own look.
    QPainter(this).fillRect(rect(), teal);
}

void AboutWindow::hideWindow()
{
    // Inside the main window the operator sees the frame around the form, not the form.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->hide();
    else
        hide();
}
