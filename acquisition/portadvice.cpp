/*
 * Turns a failed open into advice by asking the system about the device: stat() for its presence
 * and group, then access() for this user's right to read.
 */
#include "acquisition/portadvice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PortAdvice {
namespace {
QString userName()
{
    // The real user, whom access() judges too; without a passwd entry the shell fills in $USER.
    const passwd *user = ::getpwuid(::getuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("$USER");
}
} // namespace

QString forFailedOpen(const QString &device)
{
    const QByteArray path = QFile::encodeName(device);
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0) {
        if (errno != ENOENT)
            return {};
        return QCoreApplication::translate("PortAdvice", "Choose the unit's port in Settings.");
    }
    // errno is access()'s own only once that has failed, hence the order of the two tests.
    if (::access(path.constData(), R_OK) == 0 || errno != EACCES)
        return {};
    const group *owners = ::getgrgid(status.st_gid);
    // Mode 0660 with a named group other than 0 gets the group's advice; mode 0600, group 0 or a
    // nameless group id gets the administrator's.
    if ((status.st_mode & S_IRGRP) && owners && status.st_gid != 0) {
        const QString name = QString::fromLocal8Bit(owners->gr_name);
        return QCoreApplication::translate(
                   "PortAdvice", "Members of the group %1 may open it: join it with \"sudo adduser "
                                 "%2 %1\", then log out and in again; or choose another port in "
                                 "Settings.")
            .arg(name, userName());
    }
    return QCoreApplication::translate(
        "PortAdvice", "No group of users may open it: ask the administrator for access, or "
                      "choose another port in Settings.");
}

} // namespace PortAdvice
