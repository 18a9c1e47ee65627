import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import KyPdf 1.0

// The frame of the page-operation windows: a modal dialog with the document it
// works on, its settings in a column, and "取消" / "确定" at the bottom right.
// While `busy` is set a veil with `busyText` covers the settings and the
// buttons are disabled.
Window {
    id: root
    property var document: null
    property bool busy: false
    property string busyText: ""
    property string acceptText: "确定"
    default property alias content: body.data
    readonly property int pageCount: document ? document.getPageCount() : 0
    // 1-based, as the user counts pages.
    readonly property int currentPageNumber: document ? document.currentPage + 1 : 1

    // "确定" was pressed; the window decides whether to close.
    signal accepted()

    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: KyTheme.white
    width: 440
    height: body.implicitHeight + 92
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    // A notice box over this window.
    function inform(text) {
        messageBox.information("提示", text)
    }

    // Runs a page operation with this window out of the way: the main window
    // has the keyboard and the pointer back while the work runs, shows the
    // work going on, and takes the closing of its tabs and of itself, which
    // happen once the work is done.
    function runHidden(work) {
        root.hide()
        work()
    }

    Column {
        id: body
        x: 24
        y: 20
        width: root.width - 48
        spacing: 12
        enabled: !root.busy
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 12
        KyDialogButton {
            objectName: "cancelButton"
            text: "取消"
            enabled: !root.busy
            onClicked: root.close()
        }
        KyDialogButton {
            objectName: "okButton"
            primary: true
            text: root.acceptText
            enabled: !root.busy
            onClicked: root.accepted()
        }
    }

    Rectangle {
        objectName: "busyVeil"
        anchors.fill: parent
        visible: root.busy
        color: KyTheme.dialogDim
        Column {
            anchors.centerIn: parent
            spacing: 12
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: root.busy
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.busyText
                font.pixelSize: 14
                color: KyTheme.white
            }
        }
    }
}
