import QtQuick

// The on-page editor of a free-text annotation: a text editor that never turns,
// aligns left and shows the Helvetica face.
KyTextInput {
    freeText: true
}
