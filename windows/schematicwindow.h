#pragma once

#include <QPixmap>
#include <QWidget>

// The Schematic window Form4: the circuit diagram of the logger hardware at its natural
// size, its rightmost 7 columns cut off by the window's edge.
class SchematicWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SchematicWindow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
};
