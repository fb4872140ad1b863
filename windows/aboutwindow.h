#pragma once

#include <QWidget>

// The About window Form2: the system's title, what it does, and whom to contact.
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
};
