#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QString>
#include <QStringList>

// Collects the messages the program logs (and still prints them), so tests can
// assert what was, or was not, written. Debug output of the document category
// is switched on while it is installed.
namespace LogCapture {

void install();
void uninstall();
void clear();
QStringList lines();
// All lines so far as one text.
QString text();

} // namespace LogCapture

#endif
