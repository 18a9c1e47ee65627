import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The outline panel: the document's outline as a tree. Making an entry current
// (by a click, or by opening it with its arrow) reports its page and point;
// entries that lead to no page of the document are greyed and go nowhere.
Rectangle {
    id: panel
    property var document: null
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.outlineModel === "function"
    readonly property TreeView treeView: tree

    // Roles of the outline model: the target page and the point on it.
    readonly property int pageRole: 259
    readonly property int xRole: 260
    readonly property int yRole: 261

    signal bookSelected(int page, real x, real y)
    signal closeClicked()

    width: 240
    color: KyTheme.white

    onVisibleChanged: if (visible) tree.forceLayout()

    Connections {
        target: panel.live ? panel.document : null
        function onPageCountChanged() { tree.model = panel.document.outlineModel() }
    }

    // An entry that leads to no page of the document (its page was deleted,
    // or it goes outside the document) moves nothing.
    function reportCurrent() {
        const current = selection.currentIndex
        if (!current.valid)
            return
        const page = tree.model.data(current, pageRole)
        if (page === undefined || page < 0)
            return
        bookSelected(page, tree.model.data(current, xRole), tree.model.data(current, yRole))
    }

    Item {
        id: header
        width: parent.width
        height: 29 + 16

        Text {
            id: title
            x: 16
            y: 20
            text: "目录"
            font.pixelSize: 13
            color: KyTheme.title
        }
        Image {
            objectName: "outlineClose"
            x: parent.width - 20 - width
            y: 20
            width: 16
            height: 16
            source: "qrc:/qml/icons/edit-clear.svg"
            sourceSize: Qt.size(32, 32)
            Accessible.name: "关闭"
            Accessible.description: "关闭"
            TapHandler { onTapped: panel.closeClicked() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        Rectangle {
            x: 16
            anchors.top: title.bottom
            anchors.topMargin: 4
            width: parent.width - 32
            height: 1
            color: KyTheme.border
        }
    }

    Text {
        objectName: "outlineEmpty"
        visible: tree.rows === 0
        anchors.top: header.bottom
        anchors.topMargin: 32
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "此文档没有目录"
        font.pixelSize: 13
        color: KyTheme.second
    }

    TreeView {
        id: tree
        objectName: "outlineTree"
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        width: parent.width
        implicitWidth: 240
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Taken again when pages are inserted or deleted, which move the targets.
        model: panel.live ? panel.document.outlineModel() : null
        ScrollBar.vertical: ScrollBar { }
        ScrollBar.horizontal: ScrollBar { }

        selectionModel: ItemSelectionModel {
            id: selection
            model: tree.model
            onCurrentChanged: panel.reportCurrent()
        }

        // Makes a row current without touching the selection.
        function makeCurrent(row) {
            selection.setCurrentIndex(tree.modelIndex(Qt.point(0, row)), ItemSelectionModel.NoUpdate)
        }

        delegate: Item {
            id: entry
            required property TreeView treeView
            required property bool isTreeNode
            required property bool expanded
            required property int hasChildren
            required property int depth
            required property int row
            required property string title
            required property int page
            readonly property bool leadsNowhere: page < 0
            readonly property bool isCurrent: selection.currentIndex.valid
                                              && treeView.rowAtIndex(selection.currentIndex) === row
            objectName: "outlineRow" + row
            implicitWidth: 240
            implicitHeight: 32

            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                radius: 4
                color: entry.isCurrent ? KyTheme.background : KyTheme.white
            }
            Image {
                objectName: "outlineArrow"
                visible: entry.hasChildren
                x: (entry.depth + 1) * 18
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: "qrc:/qml/icons/reader_down.svg"
                sourceSize: Qt.size(32, 32)
                rotation: entry.expanded ? 0 : -90
                TapHandler {
                    onTapped: {
                        tree.makeCurrent(entry.row)
                        tree.toggleExpanded(entry.row)
                    }
                }
            }
            Text {
                objectName: "outlineTitle"
                x: (entry.depth + 1) * 18 + 18
                width: entry.width - x - 16
                anchors.verticalCenter: parent.verticalCenter
                text: entry.title
                font.pixelSize: 13
                color: entry.leadsNowhere ? KyTheme.second : KyTheme.title
                elide: Text.ElideRight
            }
            TapHandler {
                // The current entry again goes there again.
                onTapped: entry.isCurrent ? panel.reportCurrent() : tree.makeCurrent(entry.row)
            }
            HoverHandler { id: hover }
            ToolTip.visible: entry.leadsNowhere && hover.hovered
            ToolTip.delay: 500
            ToolTip.text: "此目录项不指向本文档中的页面"
        }
    }
}
