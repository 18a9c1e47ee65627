#ifndef KYLAUNCHPROBE_H
#define KYLAUNCHPROBE_H

class QObject;

// How long the program takes to show page 1, for the launch benchmark. When the
// environment names QUILLO_FIRST_PAGE_EXIT, the first finished drawing of a
// document's page 1 (not a thumbnail) waits for the next frame a window puts on
// the screen; then "first-page-shown <microseconds>" goes to standard output,
// on the system's monotonic clock, and the application quits. Otherwise nothing
// happens.
namespace KyLaunchProbe {

// Arms the probe when the environment asks for it; GUI thread, before the
// event loop runs.
void armFromEnvironment(QObject *application);

} // namespace KyLaunchProbe

#endif
