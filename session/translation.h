#pragma once

#include <QLocale>
#include <QString>

// The operator's texts in the language of the system's locale, where a translation to it is
// installed; with none, every text stays as written.
namespace Translation {

// The folder the programs' translations are installed in, found from the program's own folder,
// so that a build tree and an installed tree each find their own.
QString installedFolder();

// Installs in the application the translation of the program's texts into the locale's language
// from the folder (daq_<language>.qm), and Qt's own texts in that language beside it, so that
// the whole program speaks one language. False, and nothing installed, where the folder holds
// no translation for the locale. The translators belong to the application.
bool install(const QLocale &locale = QLocale(), const QString &folder = installedFolder());

} // namespace Translation
