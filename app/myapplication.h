#ifndef MYAPPLICATION_H
#define MYAPPLICATION_H

#include <QApplication>

// The application object: turns the system's file-open events into file
// announcements, refuses to quit while the user keeps unsaved documents, and shows
// the main window again when the application is re-activated.
class MyApplication : public QApplication
{
public:
    MyApplication(int &argc, char **argv);

    bool event(QEvent *event) override;
};

#endif
