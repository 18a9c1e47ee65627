#ifndef KYSIGNINGNOTICE_H
#define KYSIGNINGNOTICE_H

// After a document was signed: tells the user, once a session, that the
// signature was made with the generated identity (other programs will show it
// as not trusted) or carries no trusted time because no timestamp authority is
// set. The box offers "不再提示", which silences that notice for good, and a
// button that opens the preferences' "签名" page. GUI thread.
class KySigningNotice
{
public:
    static void afterSigning(bool generatedIdentity, bool withoutTimestamp);
    // Shows each notice again, as in a new session (tests).
    static void resetSession();
};

#endif
