#ifndef KYSIGNINGERROR_H
#define KYSIGNINGERROR_H

#include <QString>

// The user's words for why a signing failed. The engine and OpenSSL report in
// English; their text goes to the log, and the message box says what is wrong
// and where to mend it.
namespace KySigningError {

// The message for the engine's error text of a failed signing.
QString userMessage(const QString &engineText);

// A signature that did not fit the room the file keeps for it.
QString signatureTooLarge();

// A signature made without the timestamp the user asked for.
QString timestampMissing();

} // namespace KySigningError

#endif
