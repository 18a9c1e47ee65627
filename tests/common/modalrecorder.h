#ifndef MODALRECORDER_H
#define MODALRECORDER_H

#include <QList>
#include <QMessageBox>
#include <QStringList>

// Answers the program's modal message boxes in tests and records their texts.
// Answers are taken from a queue; an empty queue answers with the box's
// escape-like button (Cancel when present, else Ok).
class ModalRecorder
{
public:
    ModalRecorder();
    ~ModalRecorder();

    void answerNext(QMessageBox::StandardButton button) { m_answers.append(button); }
    // Every box shown so far: its text, or its informative text when the text is empty.
    const QStringList &texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QStringList m_texts;
};

#endif
