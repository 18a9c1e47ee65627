import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The form list panel of design mode: the form tree ("列表") and the selected
// field's settings ("属性"). A click on a field in the tree selects it and
// shows its place on the page.
Rectangle {
    id: panel
    property var document: null
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.dealFormData === "function"
    // 0 the properties, 1 the list.
    property int tab: 1
    property var pages: []
    readonly property string selectedId: live && document.selectFormModel ? document.selectFormModel.objId : ""

    signal goToLocation(int page, var location, int zoom)

    color: KyTheme.white

    function rebuild() {
        pages = live ? document.dealFormData() : []
        revealSelection()
    }

    // Unfolds the page and group of the selected field.
    function revealSelection() {
        if (selectedId === "")
            return
        for (const pageNode of pages) {
            for (const child of pageNode.children) {
                let inGroup = false
                for (let i = 0; child.type === -1 && i < child.children.length; ++i)
                    inGroup = inGroup || child.children[i].objId === selectedId
                if (child.objId === selectedId || inGroup) {
                    pageNode.expand = true
                    if (inGroup)
                        child.expand = true
                }
            }
        }
    }

    function kindMark(node) {
        switch (node.type) {
        case -1: return "◉"
        case 2: return node.subType === 3 ? "D" : "T"
        case 3: return "⊻"
        case 4: return "☰"
        case 5: return "☑"
        case 6: return "✍"
        case 7: return "▣"
        default: return "·"
        }
    }

    function show(node) {
        document.selectFormByObjId(node.objId)
        panel.goToLocation(node.page, Qt.point(node.rectInPDF.x, node.rectInPDF.y - 10), 0)
    }

    Component.onCompleted: rebuild()
    onSelectedIdChanged: revealSelection()
    Connections {
        target: panel.live ? panel.document : null
        function onSaveChanged() { panel.rebuild() }
        function onDeleFormData() { panel.rebuild() }
        // A long form's fields are read a few pages at a time after it opens.
        function onFormsLoaded() { panel.rebuild() }
        function onNewFormCreate() {
            if (panel.document.selectFormModel)
                panel.tab = 0
        }
        function onShowSelectFormProperty() { panel.tab = 0 }
    }

    Row {
        id: tabs
        width: parent.width
        height: 36
        Repeater {
            model: ["属性", "列表"]
            delegate: Rectangle {
                required property string modelData
                required property int index
                objectName: "formListTab" + index
                width: tabs.width / 2
                height: tabs.height
                color: KyTheme.white
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.pixelSize: 13
                    color: panel.tab === parent.index ? KyTheme.brandColor : KyTheme.title
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    color: panel.tab === parent.index ? KyTheme.brandColor : KyTheme.dividers
                }
                TapHandler { onTapped: panel.tab = parent.index }
            }
        }
    }

    KyFormPropertyView {
        objectName: "formPropertyView"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: panel.tab === 0
        document: panel.document
    }

    Flickable {
        objectName: "formTree"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: panel.tab === 1
        clip: true
        contentHeight: tree.implicitHeight + 12
        ScrollBar.vertical: ScrollBar { width: 8 }

        Column {
            id: tree
            y: 6
            width: parent.width

            Text {
                x: 12
                visible: panel.pages.length === 0
                text: "文档中没有表单域"
                color: KyTheme.second
                font.pixelSize: 13
            }

            Repeater {
                model: panel.pages
                delegate: Column {
                    id: pageEntry
                    required property var modelData
                    width: tree.width

                    Rectangle {
                        width: parent.width
                        height: 28
                        color: KyTheme.tableHeader
                        Text {
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: (pageEntry.modelData.expand ? "▾ " : "▸ ") + "页码: " + (pageEntry.modelData.page + 1)
                            font.pixelSize: 13
                            color: KyTheme.title
                        }
                        TapHandler { onTapped: pageEntry.modelData.expand = !pageEntry.modelData.expand }
                    }

                    Repeater {
                        model: pageEntry.modelData.expand ? pageEntry.modelData.children : []
                        delegate: Column {
                            id: fieldEntry
                            required property var modelData
                            width: tree.width

                            Rectangle {
                                width: parent.width
                                height: 26
                                color: fieldEntry.modelData.objId !== "" && fieldEntry.modelData.objId === panel.selectedId
                                       ? KyTheme.selectBackground : KyTheme.white
                                Text {
                                    x: 24
                                    width: parent.width - 30
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: (fieldEntry.modelData.type === -1 ? (fieldEntry.modelData.expand ? "▾ " : "▸ ") : "")
                                          + panel.kindMark(fieldEntry.modelData) + " " + fieldEntry.modelData.fieldName
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    color: KyTheme.title
                                }
                                TapHandler {
                                    onTapped: {
                                        if (fieldEntry.modelData.type === -1)
                                            fieldEntry.modelData.expand = !fieldEntry.modelData.expand
                                        else
                                            panel.show(fieldEntry.modelData)
                                    }
                                }
                            }

                            Repeater {
                                model: fieldEntry.modelData.type === -1 && fieldEntry.modelData.expand
                                       ? fieldEntry.modelData.children : []
                                delegate: Rectangle {
                                    id: buttonEntry
                                    required property var modelData
                                    width: tree.width
                                    height: 24
                                    color: modelData.objId === panel.selectedId ? KyTheme.selectBackground : KyTheme.white
                                    Text {
                                        x: 44
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: (buttonEntry.modelData.isSelect ? "◉ " : "○ ") + buttonEntry.modelData.value
                                        font.pixelSize: 12
                                        color: KyTheme.title
                                    }
                                    TapHandler { onTapped: panel.show(buttonEntry.modelData) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
