#ifndef MERGEFLOWSFIXTURE_H
#define MERGEFLOWSFIXTURE_H

#include "mainwindowfixture.h"

#include <QString>
#include <QStringList>

class KyDocument;
class QQuickItem;

// The steps of bringing pages of other files into a document in the real main
// window, as a user takes them: "文件" > "创建" > "从文件创建PDF..." and
// "合并", or "文件" > "插入页面" > "从文件..." and the insert window's
// button, each through the file dialog typed into; and Ctrl+S with the save
// dialog answered.
class MergeFlowsFixture : public MainWindowFixture
{
protected:
    // Merges the files (all in one folder) into a new tab; its document, which
    // becomes m_doc, or null when no merged tab opened.
    KyDocument *mergeFiles(const QStringList &paths);
    // Opens the merge tab (文件 › 创建 › 从文件创建PDF...) with the files (all
    // in one folder) chosen in the file dialog; its "合并" button, or null.
    QQuickItem *openMergeTab(const QStringList &paths);
    // Inserts the pages of the file into m_doc where the insert window
    // proposes (after the current page); false when its window did not come
    // or did not close.
    bool insertPagesFrom(const QString &path);
    // Presses Ctrl+S and answers the save dialog with the path, when it comes.
    void saveWithCtrlS(const QString &asPath = QString());
    // Closes every tab of the window, and the documents.
    void closeAllTabs();

    QObject *tabs() const;
    // The file of the tab, as the tab model holds it.
    QString tabFile(int index) const;
};

#endif
