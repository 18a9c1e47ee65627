import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A number field with small up and down buttons at its right. Typing changes
// the value at once, limited to "to" at the top.
SpinBox {
    id: control
    value: 50
    from: 0
    to: 100
    editable: true
    property bool showDegree: false
    property bool showPercent: false

    readonly property int lowest: Math.min(from, to)
    readonly property int highest: Math.max(from, to)

    // The value for a typed text: the number, never above the top.
    function valueForText(text) {
        const typed = parseInt(text)
        if (isNaN(typed))
            return value
        return Math.min(typed, highest)
    }

    // Digits only; the value itself is limited when it is set.
    validator: RegularExpressionValidator {
        regularExpression: /[0-9]*/
    }

    contentItem: Rectangle {
        color: KyTheme.white
        border.width: 1
        border.color: KyTheme.border
        radius: 2
        anchors.left: control.left
        anchors.top: control.top
        anchors.bottom: control.bottom
        width: control.width - 20

        TextInput {
            id: input
            objectName: "spinInput"
            anchors.fill: parent
            leftPadding: 4
            rightPadding: unit.visible ? unit.width + 8 : 4
            text: control.textFromValue(control.value, control.locale)
            font: control.font
            color: KyTheme.title
            selectionColor: KyTheme.title
            selectedTextColor: KyTheme.white
            verticalAlignment: Qt.AlignVCenter
            readOnly: !control.editable
            validator: control.validator
            inputMethodHints: Qt.ImhDigitsOnly
            onTextEdited: control.value = control.valueForText(text)
            onAccepted: {
                control.value = control.valueForText(text)
                focus = false
            }
        }
        Text {
            id: unit
            visible: control.showDegree || control.showPercent
            text: control.showDegree ? "°" : "%"
            font.pixelSize: 13
            color: KyTheme.second
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    up.indicator: Rectangle {
        x: control.width - 18
        y: 0
        width: 16
        height: 16
        color: control.up.pressed ? KyTheme.spinButtonPressed : KyTheme.spinButton
        Image {
            anchors.centerIn: parent
            width: 12
            height: 12
            sourceSize: Qt.size(12, 12)
            source: "qrc:/qml/icons/reader_up.svg"
        }
    }

    down.indicator: Rectangle {
        x: control.width - 18
        y: 16
        width: 16
        height: 16
        color: control.down.pressed ? KyTheme.spinButtonPressed : KyTheme.spinButton
        Image {
            anchors.centerIn: parent
            width: 12
            height: 12
            sourceSize: Qt.size(12, 12)
            source: "qrc:/qml/icons/reader_down.svg"
        }
    }

    background: Item {
        implicitWidth: 80
        implicitHeight: 32
    }
}
