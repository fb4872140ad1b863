#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The About window's contents: the system's title, what it does, and whom to contact.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // "Close": the window goes out of sight but stays loaded, to be shown again as it was.
    void hideWindow();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *Command1 = nullptr;
};
