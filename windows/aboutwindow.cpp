#include "windows/aboutwindow.h"
#include "windows/look.h"

#include <QIcon>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>

namespace {
const QColor teal(0, 64, 64);

QString contactLine()
{
    // Each run of blanks is too long to share a line in Label3's width, so the name, the mail
    // address and the web address each wrap onto a line of their own.
    const QString gap(26, QLatin1Char(' '));
    return QStringLiteral("Author: A. Developer") + gap + QStringLiteral("Email: daq@example.org") +
           gap + QStringLiteral("Web: http://www.example.org");
}

QLabel *whiteLabel(QWidget *in, const char *name, const QString &text, QRect where,
                   const QFont &font)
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
    return label;
}
} // namespace

AboutWindow::AboutWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About..."));
    setWindowIcon(QIcon(QStringLiteral(":/images/daq.ico")));
    setFixedSize(566, 270); // 8490 x 4050 twips

    Label1 = whiteLabel(this, "Label1", QStringLiteral(" Data Acquisition and Logging System "),
                        {8, 8, 529, 89}, arial(26.25));
    Label2 = whiteLabel(this, "Label2",
                        QStringLiteral("This software is a part of the Data Acquisition Project. "
                                       "This Application receives data from the serial port of "
                                       "PC and saves the data in the file which can be read on "
                                       "the dash board."),
                        {16, 88, 449, 89}, arial(14.25));
    Label3 = whiteLabel(this, "Label3", contactLine(), {16, 184, 361, 73}, arial(15.75));

    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(376, 200, 137, 49);
    Command1->setFont(arial(20.25, true));
    connect(Command1, &QPushButton::clicked, this, &AboutWindow::hideWindow);
    // The button is the one control that takes the focus; the window hands it on.
    setFocusProxy(Command1);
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
