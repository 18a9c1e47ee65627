import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A 148 × 32 field for a password: typed characters are hidden, also from the
// input method.
TextField {
    id: control
    implicitWidth: 148
    implicitHeight: 32
    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
    font.pixelSize: 13
    color: KyTheme.title
    leftPadding: 8
    background: Rectangle {
        radius: 2
        border.width: 1
        border.color: control.activeFocus ? KyTheme.brandColor : KyTheme.border
    }
}
