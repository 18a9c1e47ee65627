import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import KyPdf 1.0

// "关于 Quillo": the logo, the program's name and version and the rights notice.
Window {
    id: root
    objectName: "aboutWindow"
    title: "关于 Quillo"
    width: 340
    height: 253
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: aboutPalette.window

    SystemPalette {
        id: aboutPalette
        colorGroup: SystemPalette.Active
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 32
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            source: "icons/about_logo.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Item {
            width: 1
            height: 8
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quillo"
            font.pixelSize: 20
            font.weight: Font.Medium
            color: aboutPalette.windowText
        }
        Text {
            objectName: "versionText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "版本 " + Qt.application.version
            font.pixelSize: 13
            color: aboutPalette.windowText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Copyright © 2025-2026 Tolmar"
            font.pixelSize: 13
            color: aboutPalette.windowText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "保留所有权利。"
            font.pixelSize: 13
            color: aboutPalette.windowText
        }
    }
}
