#ifndef KYMODAL_H
#define KYMODAL_H

#include <functional>

class QDialog;

// Every modal box and dialog of the program runs through here, so that tests can
// answer them instead of a person. Without a responder the dialog runs modally.
class KyModal
{
public:
    // Given the dialog about to be shown, returns what its exec() would have
    // returned (for a QMessageBox: the standard button pressed).
    using Responder = std::function<int(QDialog &dialog)>;

    static int exec(QDialog &dialog);

    // A dialog with this property set to true asks about closing: a Ctrl+Q
    // pressed in it does not quit afterwards.
    static constexpr const char *kCloseQuestion = "kyCloseQuestion";

    // Installs a responder; an empty function restores the real modal run.
    static void setResponder(Responder responder);
    static bool hasResponder();

    // With no person to answer (tests, scripted runs), a dialog that no responder
    // takes is closed at once, as if dismissed, with a warning naming it.
    static void setUnattended(bool unattended);
};

#endif
