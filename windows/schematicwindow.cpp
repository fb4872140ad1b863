#include "windows/schematicwindow.h"
#include "windows/look.h"

#include <QPainter>

SchematicWindow::SchematicWindow(QWidget *parent)
    : QWidget(parent), picture_(QStringLiteral(":/images/schematic.jpg"))
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("Schematic Diagram For Data Logger"));
    setWindowIcon(applicationIcon());
    setFixedSize(twips(14385, 7560));
    // The picture covers every pixel, so no background of the window's own is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SchematicWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).drawPixmap(0, 0, picture_);
}
