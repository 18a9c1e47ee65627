import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The search box that slides down over the page view's top right corner. Return
// searches the document; the two buttons move from hit to hit.
Rectangle {
    id: box
    property var document: null
    property alias searchText: field.text
    readonly property bool shown: y >= 0

    width: 228
    height: 110
    y: -height
    radius: 4
    color: KyTheme.readerSearchBackground

    Behavior on y {
        NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
    }

    function showSearch() {
        y = 0
        field.forceActiveFocus()
    }

    function hideSearch() {
        y = -height
        field.focus = false
        field.text = ""
        if (document && typeof document.clearSearch === "function")
            document.clearSearch()
    }

    // The text goes to the search as typed; only a text of nothing but spaces
    // is not searched.
    function search() {
        if (field.text.trim() !== "" && document && typeof document.search === "function")
            document.search(field.text)
    }

    Text {
        x: 12
        y: 10
        text: "查找"
        color: KyTheme.white
        font.pixelSize: 14
    }
    Image {
        objectName: "searchClose"
        x: box.width - 12 - width
        y: 12
        width: 14
        height: 14
        source: "qrc:/qml/icons/edit-clear.svg"
        sourceSize: Qt.size(28, 28)
        TapHandler { onTapped: box.hideSearch() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
    TextField {
        id: field
        objectName: "searchField"
        x: 12
        y: 36
        width: box.width - 24
        height: 28
        placeholderText: "查找"
        font.pixelSize: 13
        leftPadding: 8
        verticalAlignment: TextInput.AlignVCenter
        background: Rectangle {
            radius: 2
            color: KyTheme.white
            border.color: field.activeFocus ? KyTheme.brandColor : KyTheme.border
        }
        onAccepted: box.search()
        Keys.onEscapePressed: box.hideSearch()
    }
    Row {
        x: 12
        y: 72
        spacing: 8
        Repeater {
            model: [{ text: "上一个", next: false }, { text: "下一个", next: true }]
            delegate: Button {
                required property var modelData
                objectName: modelData.next ? "searchNext" : "searchPrevious"
                width: (box.width - 24 - 8) / 2
                height: 28
                text: modelData.text
                font.pixelSize: 13
                focusPolicy: Qt.NoFocus
                onClicked: {
                    if (!box.document || typeof box.document.nextSearchResult !== "function")
                        return
                    if (modelData.next)
                        box.document.nextSearchResult()
                    else
                        box.document.previousSearchResult()
                }
            }
        }
    }
}
