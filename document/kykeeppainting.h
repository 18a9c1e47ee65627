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

} // namespace KyKeepPainting

#endif
