#include "logging/logplace.h"

#include "logging/logschema.h"
#include "logging/logstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace LogPlace {
namespace {
QString fileNameOf(Kind kind)
{
    return kind == Kind::Demo ? QStringLiteral("demo.mdb") : QStringLiteral("daq.mdb");
}
} // namespace

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/daq");
}

QString defaultPath(Kind kind)
{
    const QString besideProgram = LogStore::defaultPath();
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return QDir(userDataFolder()).filePath(fileNameOf(kind));
}

QString defaultPathHelp(Kind kind)
{
    return QCoreApplication::translate(
               "LogPlace", "daq.mdb beside the program where its folder holds one, else %1 in "
                           "the user's data folder, $XDG_DATA_HOME/daq or ~/.local/share/daq")
        .arg(fileNameOf(kind));
}

QString makeWhenMissing(const QString &path, bool withFolders)
{
    const QFileInfo file(path);
    // A dangling link is there too: createLogFile would refuse it, and the store says why.
    if (file.exists() || file.isSymLink())
        return {};
    if (withFolders && !QDir().mkpath(file.absolutePath()))
        return QCoreApplication::translate("LogPlace", "Cannot create the folder \"%1\".")
            .arg(QDir::toNativeSeparators(file.absolutePath()));
    if (!QFileInfo(file.absolutePath()).isDir())
        return {};
    QString error;
    if (!createLogFile(path, &error))
        return error;
    return QCoreApplication::translate("LogPlace", "Made a new, empty log \"%1\".")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
}

} // namespace LogPlace
