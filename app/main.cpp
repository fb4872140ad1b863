#include "session/dashboardsession.h"
#include "windows/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DashboardSession session;
    MainWindow frame(session);
    frame.startUp();
    return app.exec();
}
