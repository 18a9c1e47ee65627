#ifndef KYSAVERUN_H
#define KYSAVERUN_H

#include "kydocument.h"
#include "kysavewriters.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// What one save carries from writing the edits to writing the file: the
// ordinary save (kydocument_save.cpp) and the signing save
// (kydocument_signsave.cpp) share it.
struct KyDocument::SaveRun
{
    // The modification date of everything written in this save.
    qint64 saveTime = 0;
    // A saved annotation or reply was deleted: the write drops what nothing uses.
    bool deleted = false;
    // The last text box or picture writer's result.
    int result = 0;
    // Edits the engine could not write: the save stops before the file is touched.
    int failedWrites = 0;
    // What they were, in the user's words ("第 2 页的文本框 “…”").
    QStringList failedNames;
    // The new annotations' temporary keys and the numbers the save gave them:
    // their replies were moved to those numbers, and go back when the save fails.
    QHash<qint64, int> newNumbers;
    // The text boxes and free texts, ready for the engine.
    KySaveWriters::Prepared prepared;
    // The engine document as it was before this save, when it held changes the
    // file does not have (a failed save puts it back from here).
    QByteArray before;
    // The object numbers of the edited form fields before the form writer gave
    // the new ones theirs: a failed save gives them back, so that a retry
    // writes those fields anew instead of looking for widgets that are gone.
    QHash<QString, int> formNumbers;
    // The pages whose annotations or content this save wrote.
    QSet<int> changedPages;
    // The save appended its changes to the file instead of rewriting it.
    bool appended = false;
};

#endif
