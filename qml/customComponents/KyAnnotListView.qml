import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "KyAnnotList.js" as KyAnnotList

// The annotation list of the right bar: every annotation of the document in
// groups (by page, author, date or kind), with its replies; a click selects it
// on the page, its contents and replies are written and published here, and the
// list can be searched and filtered.
Rectangle {
    id: view
    objectName: "annotListView"

    property var document: null
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // 0 page, 1 author, 2 date, 3 kind.
    property int sortKind: 0
    property var groups: []
    property var searchGroups: []
    property int count: 0
    property bool searching: false
    // Counts the reloads, so that what the rows read is read again.
    property int revision: 0
    // The item whose contents, and the reply whose text, is being edited.
    property var editingItem: null
    property var editingReply: null
    // Set while edits are written back before a reload.
    property bool writingBack: false
    // The editors that are open, so a reload keeps what they hold.
    property var openEditors: []
    // Replies typed into rows that were scrolled out of the list, by item.
    property var replyDrafts: new Map()

    signal goToLocation(int page, var location, int zoom)

    color: KyTheme.white

    function loadData(expand) {
        writingBack = true
        const editors = openEditors.slice()
        for (let i = 0; i < editors.length; ++i)
            editors[i].writeBack()
        editingItem = null
        editingReply = null
        const items = live ? KyAnnotList.listedItems(document) : []
        count = items.length
        const newGroups = KyAnnotList.groups(items, sortKind, expand)
        const newSearchGroups = searching ? KyAnnotList.groups(KyAnnotList.search(items, searchField.text), sortKind, true) : []
        // The rows read their items' state themselves (a selection, a new
        // text): they are made again only when the list itself changed.
        if (!KyAnnotList.sameGroups(groups, newGroups) || !KyAnnotList.sameGroups(searchGroups, newSearchGroups)) {
            groups = newGroups
            searchGroups = newSearchGroups
        }
        ++revision
        writingBack = false
    }

    // What the list shows, a row a group or item: [{group, index}] and [{item}].
    readonly property var rows: KyAnnotList.rows(searching ? searchGroups : groups)

    function toggleGroup(index) {
        const list = groups.slice()
        list[index] = Object.assign({}, list[index], { expanded: !list[index].expanded })
        groups = list
    }

    function selectItem(item) {
        document.selectReplySignData(null)
        document.selectSignData(item)
        document.annotListSelectSignData(item)
        loadData(true)
    }

    function selectReply(item, reply) {
        document.selectReplySignData(reply)
        document.selectSignData(item)
        document.annotListSelectSignData(item)
        loadData(true)
    }

    function deleteItem(item) {
        if (!document.editPermissionCheck())
            return
        document.deleteSignData(item)
        loadData(true)
    }

    Component.onCompleted: loadData(true)
    Connections {
        target: view.live ? view.document : null
        function onSignDataChanged() { if (!view.writingBack) view.loadData(true) }
        function onAnnotFilterChanged() { view.loadData(true) }
    }

    KyAnnotFilterView {
        id: filterView
        document: view.document
        parent: filterButton
        y: filterButton.height + 4
        x: filterButton.width - width
    }

    Menu {
        id: sortMenu
        Repeater {
            model: ["页面", "作者", "日期", "类型"]
            delegate: MenuItem {
                required property string modelData
                required property int index
                text: modelData
                checkable: true
                checked: view.sortKind === index
                onTriggered: {
                    view.sortKind = index
                    view.loadData(true)
                }
            }
        }
    }
    Menu {
        id: moreMenu
        MenuItem { text: "全部展开"; onTriggered: view.loadData(true) }
        MenuItem { text: "全部折叠"; onTriggered: view.loadData(false) }
    }

    component HeadButton: Rectangle {
        id: headButton
        property string text: ""
        property bool marked: false
        signal tapped()
        width: Math.max(28, label.implicitWidth + 12)
        height: 26
        radius: 4
        color: marked ? KyTheme.selectBackground : (hover.hovered ? KyTheme.background : KyTheme.white)
        Text {
            id: label
            anchors.centerIn: parent
            text: headButton.text
            font.pixelSize: 12
            color: headButton.marked ? KyTheme.brandColor : KyTheme.title
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: headButton.tapped() }
    }

    Column {
        id: header
        width: parent.width
        topPadding: 12
        spacing: 8
        Row {
            x: 12
            width: parent.width - 24
            Text {
                objectName: "annotCount"
                width: parent.width - buttons.width
                anchors.verticalCenter: parent.verticalCenter
                text: "共 " + view.count + " 个注释"
                font.pixelSize: 13
                font.weight: Font.Medium
                color: KyTheme.title
            }
            Row {
                id: buttons
                spacing: 2
                HeadButton {
                    objectName: "annotSearch"
                    text: "搜索"
                    marked: view.searching
                    onTapped: {
                        view.searching = !view.searching
                        view.loadData(true)
                    }
                }
                HeadButton { objectName: "annotSort"; text: "排序"; onTapped: sortMenu.popup() }
                HeadButton {
                    id: filterButton
                    objectName: "annotFilter"
                    text: "筛选"
                    marked: view.live && (view.document.authorFilters.length > 0
                                          || view.document.annotTypeFilters.length > 0)
                    onTapped: filterView.open()
                }
                HeadButton { objectName: "annotMore"; text: "⋯"; onTapped: moreMenu.popup() }
            }
        }
        // Shown, it starts empty with the input focused.
        KySearchBar {
            id: searchField
            objectName: "annotSearchField"
            x: 12
            width: parent.width - 24
            height: 30
            visible: view.searching
            onSearchTextChanged: view.loadData(true)
            onCloseClicked: {
                view.searching = false
                view.loadData(true)
            }
        }
        Rectangle { width: parent.width; height: 1; color: KyTheme.dividers }
    }

    // Only the rows in sight, and a few around them, are made: a document
    // of thousands of annotations lists them as fast as one of ten.
    ListView {
        id: list
        objectName: "annotRows"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: view.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Loader {
            id: entry
            required property var modelData
            width: ListView.view.width
            sourceComponent: modelData.item ? itemRow : groupRow

            Component {
                id: groupRow
                Rectangle {
                    objectName: "annotGroup"
                    readonly property var group: entry.modelData.group
                    height: 30
                    color: KyTheme.tableHeader
                    Text {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.group.label + "  (" + parent.group.items.length + ")"
                        font.pixelSize: 12
                        color: KyTheme.second
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.group.expanded ? "▾" : "▸"
                        font.pixelSize: 12
                        color: KyTheme.second
                    }
                    TapHandler { onTapped: if (!view.searching) view.toggleGroup(entry.modelData.index) }
                }
            }
            Component {
                id: itemRow
                KyAnnotListItem {
                    listView: view
                    item: entry.modelData.item
                }
            }
        }
    }
}
