#ifndef KYSYSTEMINFO_H
#define KYSYSTEMINFO_H

// Writes what a bug report needs of the machine the program runs on, one debug
// line each: "OS Name:", "Kernel Type:", "Kernel Version:", "CPU Architecture:"
// and "Build CPU Architecture:", each followed by the running system's value.
// Start-up does not call it; support builds and diagnostics do.
void logSystemInfo();

#endif
