#ifndef PRINTDIALOGTYPING_H
#define PRINTDIALOGTYPING_H

#include <QString>

class QWidget;

// The print dialog driven as a user drives it.
namespace PrintDialogTyping {

// In the print dialog: the file printer (the last of the printers) chosen in
// its list, and the file's name typed into its name box.
void chooseFile(QWidget *dialog, const QString &out);

} // namespace PrintDialogTyping

#endif
