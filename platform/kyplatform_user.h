#ifndef KYPLATFORM_USER_H
#define KYPLATFORM_USER_H

#include <QString>

namespace KyPlatform {

// The login name of the user running the program, decoded as UTF-8: the
// password database's entry for the effective user, else $USER. Empty when
// neither names anyone.
QString loginUserName();

} // namespace KyPlatform

#endif
