#ifndef KYKEEPPAINTING_H
#define KYKEEPPAINTING_H

#include <functional>

namespace KyKeepPainting {

// Runs `work` on a thread of its own and waits for it in a local event loop,
// so the windows keep painting and their timers run while nothing the user
// does reaches them but the closing of tabs and windows, which happens once
// the work is done (KyBusyInputGate, KyCloseGuard); a wait cursor shows
// meanwhile. Inline when there is no application or the caller is not its
// thread.
void run(const std::function<void()> &work);

// As run, but the user's input is held back rather than dropped: it is
// handled once the work is done, as it would be after work done on the
// window's thread. For short work that what the user typed must survive (a
// save). The closing of tabs and windows waits for the work as in run.
void runHoldingInput(const std::function<void()> &work);

} // namespace KyKeepPainting

#endif
