#include "logging/logplace.h"

#include "logging/logschema.h"
#include "logging/logstore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace LogPlace {

QString defaultPath()
{
    const QString besideProgram = LogStore::defaultPath();
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("daq.mdb"));
}

QString makeWhenMissing(const QString &path, bool withFolders)
{
    const QFileInfo file(path);
    // A dangling link is there too: createLogFile would refuse it, and the store says why.
    if (file.exists() || file.isSymLink())
        return {};
    if (withFolders && !QDir().mkpath(file.absolutePath()))
        return QStringLiteral("Cannot create the folder \"%1\".")
            .arg(QDir::toNativeSeparators(file.absolutePath()));
    if (!QFileInfo(file.absolutePath()).isDir())
        return {};
    QString error;
    if (!createLogFile(path, &error))
        return error;
    return QStringLiteral("Made a new, empty log \"%1\".")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
}

} // namespace LogPlace
