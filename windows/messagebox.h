#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every message box of the program goes through here, so that tests can answer a box instead
// of a person and no test ever blocks on a modal box.
namespace Messages {

// Style values as the window definitions write them: buttons + icon + default button.
enum Style {
    YesNo = 4,
    Critical = 16,
    DefaultSecond = 256,
    DefaultFourth = 768,
};
// Answers as the platform returns them.
enum Answer { Ok = 1, Yes = 6, No = 7 };

struct Request {
    QString prompt;
    QString title;
    int style = 0;
    // Buttons of the caller's own, in their order, instead of those of the style; the answer
    // is then the index of the one pressed.
    QStringList choices = {};
};

// Shows a modal box and returns the button pressed.
int ask(QWidget *parent, const Request &request);
// An error for the operator: the critical icon and an OK button.
void showError(QWidget *parent, const QString &message);
// A box without buttons that tells of something under way, shown over parent's window and
// keeping the operator's input from it while the event loop goes on. It has no button, and
// no close takes it away: its caller deletes it once the thing is done.
// Tests see it as it is: it never waits for an answer.
QWidget *showProgress(QWidget *parent, const QString &prompt);

// A count as the program's messages write it: "4,830".
QString countText(qint64 count);
// A count of records: "1 record", "4,830 records".
QString recordsText(qint64 count);

// For tests: every box is answered by `handler` instead of being shown. An empty handler
// brings the real boxes back.
using Handler = std::function<int(const Request &)>;
void setHandler(Handler handler);

} // namespace Messages
