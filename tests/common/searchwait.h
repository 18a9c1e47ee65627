#ifndef SEARCHWAIT_H
#define SEARCHWAIT_H

#include <QString>

class KyDocument;

// A document's search runs beside the window and ends through its event
// queue: the tests that read what it found wait for that end, as the search
// bar does.
namespace SearchWait {

// Waits, handling events, until the document's running search has searched
// every page or was given up; false when it is still running after timeoutMs.
bool finished(KyDocument &doc, int timeoutMs = 60000);
// Searches the document for the text (as Return in the search bar does) and
// waits for the search to end.
bool search(KyDocument &doc, const QString &text, int timeoutMs = 60000);

} // namespace SearchWait

#endif
