import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The search box of the annotation list.
Item {
    id: root
    signal closeClicked()
    signal searchTextChanged(string txt)
    // What is typed; the bar empties it each time it shows.
    property alias text: field.text
    readonly property alias placeholderText: field.placeholderText
    implicitWidth: 200
    implicitHeight: 32

    onVisibleChanged: {
        if (visible) {
            field.text = ""
            field.forceActiveFocus()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 2
        border.width: 1
        border.color: KyTheme.brandHover
        color: KyTheme.white

        KyTextArea {
            id: field
            objectName: "searchBarField"
            width: 148
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            topPadding: 6
            placeholderText: "搜索注释..."
            placeholderTextColor: KyTheme.second
            font.pixelSize: 13
            color: KyTheme.title
            wrapMode: TextEdit.NoWrap
            background: Item {}
            onTextChanged: root.searchTextChanged(text)
            // One line: Return does not break the search text.
            Keys.onReturnPressed: (event) => event.accepted = true
            Keys.onEnterPressed: (event) => event.accepted = true
        }
        Image {
            objectName: "searchBarClose"
            width: 14
            height: 14
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            sourceSize: Qt.size(14, 14)
            source: "qrc:/qml/icons/edit-clear.svg"
            TapHandler {
                onTapped: root.closeClicked()
            }
        }
    }
}
