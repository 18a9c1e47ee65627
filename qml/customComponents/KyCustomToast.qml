import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// A short notice that closes itself after 2.5 seconds.
Popup {
    id: root
    property string title: ""
    property string message: ""

    width: 344
    height: 70
    modal: false
    focus: false
    padding: 0
    closePolicy: Popup.NoAutoClose

    function show(title, message) {
        root.title = title
        root.message = message
        // Kept centred while the parent is still taking its size.
        x = Qt.binding(() => parent ? (parent.width - width) / 2 : 0)
        y = Qt.binding(() => parent ? (parent.height * 0.8 - height) / 2 : 0)
        open()
        closeTimer.stop()
        closeTimer.start()
    }

    Timer {
        id: closeTimer
        interval: 2500
        onTriggered: root.close()
    }

    background: Item {
        KyShadow {
            anchors.fill: frame
            radius: frame.radius
            spread: 8
            horizontalOffset: 3
            verticalOffset: 3
            color: KyTheme.shadow
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 12
            color: KyTheme.white
            border.color: KyTheme.border
        }
    }

    contentItem: RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Image {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            sourceSize: Qt.size(36, 36)
            source: "qrc:/qml/icons/toast_success.svg"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                Layout.preferredHeight: 16
                text: root.title
                font.bold: true
                font.pixelSize: 13
                color: KyTheme.title
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                Layout.preferredHeight: 16
                text: root.message
                font.pixelSize: 13
                color: KyTheme.title
                elide: Text.ElideRight
            }
        }
    }
}
