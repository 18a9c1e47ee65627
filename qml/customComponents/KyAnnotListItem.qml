import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "KyAnnotList.js" as KyAnnotList

// One annotation of the annotation list: its kind, author and time, its
// contents (edited in place), its replies and, while it is selected, the field
// to reply in.
Column {
    id: row
    objectName: "annotListItem"

    property var listView: null
    property var item: null
    readonly property var document: listView ? listView.document : null
    readonly property bool selected: item !== null && item.isSelect
    readonly property var replies: listView && listView.revision >= 0 && document && item
                                   ? KyAnnotList.replies(document, item) : []
    readonly property bool replySelected: listView && listView.revision >= 0 && document && item
                                          ? document.haveSelectedReplySignData(item) : false
    readonly property bool editingContent: listView && listView.editingItem === item
    property bool registered: false
    // What the row shows; the item may go before the list is reloaded.
    readonly property string content: item ? item.content : ""
    readonly property string author: item ? item.author : ""
    readonly property string editTime: item ? item.editTime : ""
    readonly property int kind: item ? item.signType : 0

    // The contents the editor was opened with: only what the user changed
    // there is written back, never an editor left open and untouched over
    // text typed elsewhere (the note's thread on the page).
    property string editStart: ""
    readonly property bool contentTouched: editingContent && contentEditor.text !== editStart
    // A note's text is also typed in its thread on the page, which writes it
    // as it is typed: here too it goes into the note as it is typed, so both
    // boxes always hold the note's one text and neither is left with an
    // older one to write back over what was typed in the other.
    readonly property bool typedThrough: kind === KySignType.AnnotData

    // Keeps what an open editor holds when the list is rebuilt.
    function writeBack() {
        if (!item)
            return
        storeContent()
        const reply = replyField.text.trim()
        if (replyField.visible && reply !== "") {
            // The row may stay: what it published leaves its field.
            replyField.text = ""
            document.replyAnnot(item, reply)
        }
    }

    // The edited contents into the item; false when there was nothing to store.
    function storeContent() {
        if (!item || !contentTouched || contentEditor.text === item.content)
            return false
        const firstEdit = !item.hasEdit
        item.content = contentEditor.text
        // A note's editor stays touched until it is closed: 发布 ends it.
        if (!typedThrough)
            editStart = contentEditor.text
        if (firstEdit)
            document.editsChanged()
        return true
    }

    // Opens the contents editor; with takeFocus false it only shows, as for a
    // new note, whose text is typed in its pop-up on the page and shows here.
    function beginContentEdit(takeFocus) {
        listView.editingItem = item
        editStart = item.content
        contentEditor.text = item.content
        if (takeFocus !== false)
            contentEditor.forceActiveFocus()
    }

    function publishContent() {
        storeContent()
        listView.editingItem = null
        if (item.signType === KySignType.AnnotHighlightData)
            document.signDataChanged(0)
        listView.loadData(true)
    }

    // An editor opened for a new note and left untouched closes with the
    // note's selection, and the row shows the text typed elsewhere.
    onSelectedChanged: {
        if (!selected && editingContent && !contentTouched)
            listView.editingItem = null
    }

    // Text typed into the note elsewhere shows in an editor the user has not
    // touched, and in a note's editor always.
    Connections {
        target: row.item
        function onContentChanged() {
            if (row.typedThrough && row.editingContent) {
                if (!row.contentTouched)
                    row.editStart = row.item.content
                if (contentEditor.text !== row.item.content)
                    contentEditor.text = row.item.content
            } else if (row.editingContent && !row.contentTouched) {
                row.editStart = row.item.content
                contentEditor.text = row.item.content
            }
        }
    }
    // Ctrl+S while typing here saves what is typed.
    Connections {
        target: row.listView && row.listView.live ? row.document : null
        function onAboutToSave() { row.storeContent() }
    }

    function publishReply() {
        const text = replyField.text.trim()
        if (text === "")
            return
        replyField.text = ""
        document.replyAnnot(item, text)
        listView.loadData(true)
    }

    Component.onCompleted: {
        listView.openEditors = listView.openEditors.concat([row])
        registered = true
        if (listView.replyDrafts.has(item)) {
            replyField.text = listView.replyDrafts.get(item)
            listView.replyDrafts.delete(item)
        }
        if (selected && item.isNew && listView.visible) {
            item.isNew = false
            beginContentEdit(item.signType !== KySignType.AnnotData)
        }
    }
    Component.onDestruction: {
        if (!registered || !listView)
            return
        listView.openEditors = listView.openEditors.filter(e => e !== row)
        // A row scrolled out of the list keeps what the user typed into it:
        // the contents go into the item, a reply waits for the row to come back.
        if (!listView.writingBack) {
            storeContent()
            if (replyField.text !== "")
                listView.replyDrafts.set(item, replyField.text)
        }
    }

    Rectangle {
        width: row.width
        height: head.height + 12
        color: row.selected ? KyTheme.selectBackground : (hover.hovered ? KyTheme.background : KyTheme.white)
        Row {
            id: head
            x: 12
            y: 6
            spacing: 8
            Rectangle {
                width: kindLabel.implicitWidth + 10
                height: 20
                radius: 3
                color: KyTheme.white
                border.color: KyTheme.border
                Text {
                    id: kindLabel
                    anchors.centerIn: parent
                    text: KyAnnotList.listLabels[row.kind] || ""
                    font.pixelSize: 11
                    color: KyTheme.title
                }
            }
            Text {
                objectName: "annotAuthor"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 190
                text: row.author
                elide: Text.ElideRight
                font.pixelSize: 12
                color: KyTheme.title
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: KyAnnotList.timeOf(row.editTime)
                font.pixelSize: 11
                color: KyTheme.second
            }
        }
        HoverHandler { id: hover }
        TapHandler {
            onTapped: row.listView.selectItem(row.item)
            onDoubleTapped: row.beginContentEdit()
        }
        ToolTip.visible: hover.hovered && row.editTime !== ""
        ToolTip.delay: 500
        ToolTip.text: row.editTime
        Rectangle {
            objectName: "annotItemMore"
            visible: row.selected && !row.replySelected
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 20
            radius: 3
            color: KyTheme.white
            Text { anchors.centerIn: parent; text: "..."; font.pixelSize: 12; color: KyTheme.title }
            TapHandler { onTapped: itemMenu.createObject(row).popup() }
        }
    }

    // Made when asked for: a list shows many rows, and few menus.
    Component {
        id: itemMenu
        Menu {
            onClosed: destroy()
            MenuItem { text: "复制文本"; onTriggered: row.document.copyTextToClipboard(row.content) }
            MenuItem { text: "编辑"; onTriggered: row.beginContentEdit() }
            MenuItem { text: "删除"; onTriggered: row.listView.deleteItem(row.item) }
        }
    }

    // The contents, shown or edited.
    Text {
        x: 12
        width: row.width - 24
        visible: !row.editingContent && row.content !== ""
        text: row.content
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: KyTheme.title
        bottomPadding: 4
    }
    Column {
        x: 12
        width: row.width - 24
        visible: row.editingContent
        spacing: 4
        TextArea {
            id: contentEditor
            objectName: "annotContentEditor"
            width: parent.width
            wrapMode: TextEdit.Wrap
            placeholderText: activeFocus ? "添加注释..." : ""
            font.pixelSize: 12
            background: Rectangle { border.color: KyTheme.border; radius: 3 }
            onTextChanged: {
                if (row.typedThrough && activeFocus)
                    row.storeContent()
            }
        }
        Rectangle {
            objectName: "publishContent"
            anchors.right: parent.right
            width: 52
            height: 24
            radius: 3
            // A note's text is stored as it is typed: publishing ends the editing.
            readonly property bool canPublish: row.contentTouched
                                               && (row.typedThrough || contentEditor.text !== row.content)
            color: KyTheme.brandColor
            opacity: canPublish ? 1 : 0.4
            Text { anchors.centerIn: parent; text: "发布"; font.pixelSize: 12; color: KyTheme.white }
            TapHandler { enabled: parent.canPublish; onTapped: row.publishContent() }
        }
    }

    // The replies.
    Repeater {
        model: row.replies
        delegate: Rectangle {
            id: replyRow
            required property var modelData
            readonly property bool editing: row.listView.editingReply === modelData
            objectName: "annotReply"
            x: 24
            width: row.width - 36
            height: replyColumn.height + 8
            color: modelData.isSelect ? KyTheme.selectBackground : KyTheme.background
            radius: 3
            Column {
                id: replyColumn
                x: 8
                y: 4
                width: parent.width - 16
                spacing: 2
                Row {
                    spacing: 8
                    Text { text: replyRow.modelData.author; font.pixelSize: 11; color: KyTheme.title }
                    Text { text: KyAnnotList.timeOf(replyRow.modelData.editTime); font.pixelSize: 11; color: KyTheme.second }
                }
                Text {
                    visible: !replyRow.editing
                    width: parent.width
                    text: replyRow.modelData.content
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: KyTheme.title
                }
                TextField {
                    id: replyEditor
                    visible: replyRow.editing
                    width: parent.width
                    text: replyRow.modelData.content
                    font.pixelSize: 12
                    onAccepted: {
                        if (text.trim() !== "")
                            replyRow.modelData.content = text
                        row.listView.loadData(true)
                    }
                }
            }
            TapHandler {
                onTapped: row.listView.selectReply(row.item, replyRow.modelData)
                onDoubleTapped: row.listView.editingReply = replyRow.modelData
            }
            Rectangle {
                visible: replyRow.modelData.isSelect
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: 4
                width: 24
                height: 18
                radius: 3
                color: KyTheme.white
                Text { anchors.centerIn: parent; text: "..."; font.pixelSize: 12; color: KyTheme.title }
                TapHandler { onTapped: replyMenu.popup() }
            }
            Menu {
                id: replyMenu
                MenuItem { text: "复制文本"; onTriggered: row.document.copyTextToClipboard(replyRow.modelData.content) }
                MenuItem { text: "编辑"; onTriggered: row.listView.editingReply = replyRow.modelData }
                MenuItem {
                    text: "删除"
                    onTriggered: {
                        row.document.deleteReplyAnnot(replyRow.modelData)
                        row.listView.loadData(true)
                    }
                }
            }
        }
    }

    // Replying, under a selected item with contents or replies.
    Row {
        x: 24
        spacing: 6
        visible: row.selected && !row.editingContent && (row.content !== "" || row.replies.length > 0)
        topPadding: 4
        bottomPadding: 6
        TextField {
            id: replyField
            objectName: "annotReplyField"
            width: row.width - 36 - 58
            height: 28
            placeholderText: "添加回复..."
            font.pixelSize: 12
            onAccepted: row.publishReply()
        }
        Rectangle {
            objectName: "annotPublishReply"
            width: 52
            height: 28
            radius: 3
            color: KyTheme.brandColor
            opacity: replyField.text.trim() !== "" ? 1 : 0.4
            Text { anchors.centerIn: parent; text: "发布"; font.pixelSize: 12; color: KyTheme.white }
            TapHandler { enabled: replyField.text.trim() !== ""; onTapped: row.publishReply() }
        }
    }

    Rectangle { width: row.width; height: 1; color: KyTheme.dividers }
}
