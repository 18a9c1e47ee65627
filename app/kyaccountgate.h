#ifndef KYACCOUNTGATE_H
#define KYACCOUNTGATE_H

// The sign-in gate in front of the actions that need an account (saving, page
// operations, signing, new documents). With a web service configured the gate
// stands: a user who is not signed in is sent to the sign-in page. With none
// configured there is nobody to sign in with, and every gate lets the user
// through. GUI thread only.
namespace KyAccountGate {

// True when the web service's address (of the system in use) is set.
bool serviceConfigured();

// True when the action may go on. Otherwise asks the shell to open the
// preferences at the sign-in page (KyAppSettings::openPreferenceMenu) and
// returns false.
bool passOrAskSignIn();

} // namespace KyAccountGate

#endif
