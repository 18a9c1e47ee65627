#ifndef KYTRANSLATIONS_H
#define KYTRANSLATIONS_H

#include <QLocale>

class QCoreApplication;

// Qt's own texts (the file dialog, message-box buttons, text context menus)
// in the language of the program's own, so that a Chinese window does not show
// "Open" and "Cancel". The catalogs come from Qt's translations folder
// (Debian's qt6-translations-l10n); the few Chinese texts of the file dialog
// that Qt's catalog lacks ("Filter", "File name") the program supplies.
namespace KyTranslations {

// The language of the program's texts.
QLocale programLocale();

// Installs Qt's catalogs for the locale on the application; returns how many
// were loaded (0 when none is installed for it, and Qt then speaks English).
// GUI thread, once the application object exists.
int installQtTranslations(QCoreApplication *app, const QLocale &locale = programLocale());

} // namespace KyTranslations

#endif
