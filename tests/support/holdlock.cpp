// holdlock PATH: another program's write transaction on a log, held until its standard input
// closes; prints "held" once it holds it. For tests that need the holder to be another process.
#include "tests/support/writelock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    WriteLock lock(app.arguments().at(1));
    if (!lock.isHeld())
        return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
