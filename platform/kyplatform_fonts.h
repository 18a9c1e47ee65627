#ifndef KYPLATFORM_FONTS_H
#define KYPLATFORM_FONTS_H

#include <QString>
#include <QStringList>

namespace KyPlatform {

// The file of an installed font family and style, as the system's font
// configuration lists it: the face whose family and style names match both,
// else the family's regular face (a family registered under its name alone
// stands for all its styles). Empty when the family is not installed or has
// no scalable face. The names are looked up as plain text, never parsed as a
// font pattern. GUI thread only.
QString fontFilePath(const QString &family, const QString &style);

// Families that this platform ships in place of the Windows families the font
// lists know by name: Chinese families (matched anywhere in the name) and other
// families (matched at the start), added to the program's own name lists.
const QStringList &platformChineseFamilyNames();
const QStringList &platformLatinFamilyPrefixes();

} // namespace KyPlatform

#endif
