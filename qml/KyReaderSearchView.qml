import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The search bar that slides down above the page view, which makes room for
// it: it never covers the page. Return searches the document from the page in
// view; the two buttons move from hit to hit. The search runs beside the
// window: the bar shows how far it got, and then what it has to say (nothing
// found, no more hits) in a line of its own, never in a box. Closing the bar
// stops a search still running.
Rectangle {
    id: box
    property var document: null
    property alias searchText: field.text
    readonly property bool shown: y >= 0
    // How far the page view below moves down: the part of the bar in view.
    readonly property real coveredHeight: Math.max(0, y + height)
    // The bar was closed: the keys go back to the pages.
    signal closed()

    height: 44
    y: -height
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
        closed()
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

    // How far the search got, or what it found to say.
    Text {
        objectName: "searchNotice"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: searchRow.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool searching: !!box.document && box.document.searching === true
        text: !box.document ? ""
            : searching ? "正在搜索… " + box.document.searchedPages + " / " + box.document.searchPageCount + " 页"
            : (box.document.searchNotice || "")
        color: KyTheme.white
        font.pixelSize: 13
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
    }

    Row {
        id: searchRow
        objectName: "searchRow"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "查找"
            color: KyTheme.white
            font.pixelSize: 14
        }
        TextField {
            id: field
            objectName: "searchField"
            width: 220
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
        Repeater {
            model: [{ text: "上一个", next: false }, { text: "下一个", next: true }]
            delegate: Button {
                required property var modelData
                objectName: modelData.next ? "searchNext" : "searchPrevious"
                width: 72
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
        Item {
            width: 22
            height: 28
            Image {
                objectName: "searchClose"
                anchors.centerIn: parent
                width: 14
                height: 14
                source: "qrc:/qml/icons/edit-clear.svg"
                sourceSize: Qt.size(28, 28)
                TapHandler { onTapped: box.hideSearch() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
