#ifndef RUNFIXTURES_H
#define RUNFIXTURES_H

#include <QString>

#include <functional>

// Large documents that several tests need, made once and shared by every test
// program of the build: the first program to ask for one makes it while the
// others wait, and later runs find it made. A test that changes the document
// works on a copy of its own.
namespace RunFixtures {

using Maker = std::function<bool(const QString &path)>;

// The path of the shared document `name`, made by `make` (into a temporary
// file renamed into place) when it is not there yet; empty when making it
// failed. The name says what the document holds, and changes with its maker.
QString shared(const QString &name, const Maker &make);

// A copy of the shared document at `path` (replacing a file there); false
// when the document could not be made or copied.
bool copyOf(const QString &name, const Maker &make, const QString &path);

} // namespace RunFixtures

#endif
