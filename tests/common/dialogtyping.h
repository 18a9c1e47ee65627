#ifndef DIALOGTYPING_H
#define DIALOGTYPING_H

#include "patientwaits.h"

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
// given, is set true at that moment. Gives up after timeoutMs (by default
// the patient limit), both of the clock and of its ticks of 20 ms, with a
// warning naming the dialog that did not come: one that comes later is
// dismissed, as in unattended runs. A file
// or print dialog still open kPatientWaitMs after its watch fired is
// closed, and the test fails (see guardAnswer).
void onNextModal(const char *className, std::function<void(QWidget *)> action, bool *shown = nullptr,
                 int timeoutMs = -1);

// A dialog answered by the test that must be gone within the patient limit:
// past it, whatever is still open over the dialog and the dialog itself are
// closed and the running test fails saying so, instead of waiting in the
// dialog until the test program is killed. Armed again, the limit starts anew.
void guardAnswer(QWidget *dialog, int limitMs = QuilloTest::kPatientWaitMs);

// Waits, within the patient limit, until the dialog's window is exposed and
// active, the keyboard going to it; false when it never was.
bool waitForKeyboard(QWidget *dialog);

// Stops every watch still waiting, unfired, and lets unattended runs resume.
// For a test's cleanup: a test that failed before its dialog came must not
// leave a watch (and what its action refers to) to act on the next test's
// dialogs.
void disarmAll();

// Types the text into the window's focused item, key by key, through the
// window as the keyboard's keys come.
void typeText(QWindow *window, const QString &text);

// Clicks into the file dialog's name box, replaces its text by typing `text`
// and presses Return, as a user does: once the dialog has the keyboard, and
// once the box reads back what was typed (typed again while it does not).
// A Return that did not reach the dialog's button (taken by the completion
// list) is followed by a click on the button. False, with a warning saying
// why and the dialog rejected, when the dialog has no name box or the box
// never said what was typed. The dialog is guarded (guardAnswer).
bool typeFileName(QFileDialog *dialog, const QString &text);

// Clicks the visible button whose text (mnemonics aside) starts with `text`;
// false, with the dialog rejected, when there is none.
bool clickButton(QWidget *dialog, const QString &text);

} // namespace DialogTyping

#endif
