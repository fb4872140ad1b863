/*
 * Stamps a message with the current local time and pushes it out as UTF-8 at once.
 */
#include "session/journalline.h"

#include <QDateTime>

#include <cstdio>

void tellJournal(const QString &message)
{
    std::fprintf(stderr, "%s daq: %s\n",
                 qUtf8Printable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)),
                 qUtf8Printable(message));
    std::fflush(stderr);
}
