import QtQuick
import QtQuick.Controls.Basic

// A text field with the copy/paste/select-all/clear context menu.
TextField {
    id: control
    selectByMouse: true

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => {
            contextMenu.popup(control, eventPoint.position.x, eventPoint.position.y)
        }
    }
    KyTextMenu {
        id: contextMenu
        target: control
    }
}
