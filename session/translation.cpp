#include "session/translation.h"

#include "config.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translation {

QString installedFolder()
{
    return QCoreApplication::applicationDirPath() + u'/' +
           QStringLiteral(DAQ_TRANSLATIONS_FROM_PROGRAM);
}

bool install(const QLocale &locale, const QString &folder)
{
    QCoreApplication *application = QCoreApplication::instance();
    auto *own = new QTranslator(application);
    if (!own->load(locale, QStringLiteral("daq"), QStringLiteral("_"), folder)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Qt's own texts (the buttons of a message box, a file dialog) follow only a language the
    // program itself speaks: half a window in another language would be worse than none.
    auto *qt = new QTranslator(application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

} // namespace Translation
