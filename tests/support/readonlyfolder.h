#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

// A folder in which no file can be made, though the files in it can still be read and written.
// Root makes files in any folder whatever its mode, so for root the folder is made immutable
// instead; false where that cannot be done (chattr needs a file system with attributes).
inline bool makeFolderReadOnly(const QString &path)
{
    if (geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}

inline void makeFolderWritable(const QString &path)
{
    if (geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    else
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
