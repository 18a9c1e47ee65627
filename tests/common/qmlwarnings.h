#ifndef QMLWARNINGS_H
#define QMLWARNINGS_H

class QQmlEngine;

// A QML test fails on any warning of its QML engine: a TypeError, a binding
// loop, an unknown property. Each warning fails the running test function with
// a message that names it; one that comes outside a test function (while the
// engine is torn down after the last one) ends the process with a failure.
namespace QmlWarnings {

// Watches the engine's warnings from now on. The main-window harness calls it
// for its engine; tests that make engines of their own call it for theirs.
void failOnWarnings(QQmlEngine *engine);

// Ends the process with a failure when warnings came outside a test function;
// the harness calls it after deleting its engine.
void checkWarningsOutsideTests();

} // namespace QmlWarnings

#endif
