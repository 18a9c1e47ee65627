#ifndef DIALOGTYPING_H
#define DIALOGTYPING_H

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;
class QWindow;

// Real modal dialogs driven as a user drives them: the test arms a watch,
// does what opens the dialog (a click, a shortcut), and the watch acts on the
// dialog from inside its own event loop. No responder stands in for it.
// While a watch waits, the program's dialogs run for real (not dismissed as in
// unattended runs); when it fires or gives up, unattended runs resume.
namespace DialogTyping {

// Once a visible modal widget of the class (by name, e.g. "QFileDialog",
// "QMessageBox") is the active one, calls `action` with it, once. *shown, when
// given, is set true at that moment. Gives up silently after timeoutMs on the
// clock: by default as patient as any wait for a state, since the dialog may
// follow long work (a compression, a save) on a loaded machine.
void onNextModal(const char *className, std::function<void(QWidget *)> action, bool *shown = nullptr,
                 int timeoutMs = QuilloTest::kPatientWaitMs);

// Stops every watch still waiting, unfired, and lets unattended runs resume.
// For a test's cleanup: a test that failed before its dialog came must not
// leave a watch (and what its action refers to) to act on the next test's
// dialogs.
void disarmAll();

// Types the text into the window's focused item, key by key, through the
// window as the keyboard's keys come.
void typeText(QWindow *window, const QString &text);

// Clicks into the file dialog's name box, replaces its text by typing `text`
// and presses Return, as a user does; false when the dialog has no name box.
bool typeFileName(QFileDialog *dialog, const QString &text);

// Clicks the visible button whose text (mnemonics aside) starts with `text`;
// false, with the dialog rejected, when there is none.
bool clickButton(QWidget *dialog, const QString &text);

} // namespace DialogTyping

#endif
