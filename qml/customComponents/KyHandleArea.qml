import QtQuick

// The mouse area of a handle that changes an edit object: its size, a line's
// end, its turn. A change edits the document, so a file whose edit password
// was not given yet takes the press and changes nothing, as when the object
// itself is dragged; every handle passes this one check. Users handle
// started, moved and finished instead of the mouse signals.
MouseArea {
    id: area

    property var document: null
    // The press was refused: its moves and its release change nothing.
    property bool refused: false

    signal started(var mouse)
    signal moved(var mouse)
    signal finished(var mouse)

    preventStealing: true

    onPressed: (mouse) => {
        refused = area.document === null || area.document === undefined || !area.document.editPermissiOnlyCheck()
        if (!refused)
            area.started(mouse)
    }
    onPositionChanged: (mouse) => {
        if (pressed && !refused)
            area.moved(mouse)
    }
    onReleased: (mouse) => {
        if (!refused)
            area.finished(mouse)
    }
}
