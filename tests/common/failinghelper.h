#ifndef FAILINGHELPER_H
#define FAILINGHELPER_H

#include <QByteArray>
#include <QString>

// The program's Qt PDF helper with one page that cannot be drawn for
// printing: a script that runs the real helper for everything else and, asked
// to draw that page, ends as a helper killed for its memory would. While an
// instance lives, the program runs the script in the helper's place.
class FailingHelper
{
public:
    // page counts from 0. The script is written into folder.
    FailingHelper(const QString &folder, int page);
    ~FailingHelper();
    bool isValid() const { return m_valid; }

private:
    QByteArray m_saved;
    bool m_valid = false;
};

#endif
