import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The option editor of the selected radio group, combo box or list box: a row
// per option with its selection mark, its name and (after the first) a delete
// icon, and "添加选项" below. Choice fields can reorder their rows.
Column {
    id: editor
    property var document: null
    property var formModel: null
    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined
    readonly property bool isRadio: live && formModel.type === 1
    readonly property bool reorderable: live && (formModel.type === 3 || formModel.type === 4)
    // {name, selected, objId} per row.
    property var rows: []

    spacing: 4

    function refresh() {
        // Bindings on the selection may not have caught up yet: read it afresh.
        const form = formModel
        if (!form || !document) {
            rows = []
            return
        }
        if (form.type === 1) {
            rows = document.getRadioOpts(form.fieldName)
            return
        }
        const list = []
        for (const option of form.opts) {
            const chosen = form.type === 3 ? option === form.value : form.selOpts.indexOf(option) >= 0
            list.push({ name: option, selected: chosen, objId: "" })
        }
        rows = list
    }

    // "选项" and the Chinese numeral of n (1 to 99).
    function optionName(n) {
        const digits = ["零", "一", "二", "三", "四", "五", "六", "七", "八", "九"]
        let numeral
        if (n < 10)
            numeral = digits[n]
        else if (n < 20)
            numeral = "十" + (n % 10 ? digits[n % 10] : "")
        else
            numeral = digits[Math.floor(n / 10)] + "十" + (n % 10 ? digits[n % 10] : "")
        return "选项" + numeral
    }

    function choose(index) {
        const row = rows[index]
        document.currentFormSelectOpt(row.name, row.objId)
        refresh()
    }

    function rename(index, name) {
        const row = rows[index]
        if (name === row.name)
            return
        if (isRadio) {
            document.updateEditRadioFormData(row.objId, name, "", "")
        } else {
            if (formModel.value === row.name)
                formModel.value = name
            const names = rows.map(r => r.name)
            names[index] = name
            formModel.opts = names
            document.updateEditFormData(formModel)
        }
        refresh()
    }

    function remove(index) {
        const row = rows[index]
        document.currentFormRemoveOpt(row.name, row.objId)
        refresh()
    }

    function add() {
        document.currentFormAddNewOpt(optionName(rows.length + 1))
        refresh()
    }

    function move(from, to) {
        if (!reorderable || from === to || to < 0 || to >= rows.length)
            return
        const names = rows.map(r => r.name)
        const moved = names.splice(from, 1)[0]
        names.splice(to, 0, moved)
        formModel.opts = names
        document.updateEditFormData(formModel)
        refresh()
    }

    onFormModelChanged: refresh()
    Component.onCompleted: refresh()
    Connections {
        target: editor.live ? editor.document : null
        function onSelectFormModelChanged() { editor.refresh() }
        // Buttons added or removed elsewhere (a copy, a delete) show up here too.
        function onSignDataChanged() { editor.refresh() }
    }

    Repeater {
        model: editor.rows
        delegate: Row {
            id: row
            required property var modelData
            required property int index
            spacing: 6
            height: 28

            // The selection mark: a tick for list boxes, an option mark otherwise.
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: editor.live && editor.formModel.type === 4 ? 2 : 8
                border.color: row.modelData.selected ? KyTheme.brandColor : KyTheme.border
                color: KyTheme.white
                Rectangle {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: parent.radius > 2 ? 4 : 1
                    visible: row.modelData.selected
                    color: KyTheme.brandColor
                }
                TapHandler {
                    onTapped: {
                        if (!row.modelData.selected)
                            editor.choose(row.index)
                    }
                }
            }
            TextField {
                width: 150
                height: 26
                text: row.modelData.name
                font.pixelSize: 12
                selectByMouse: true
                onEditingFinished: editor.rename(row.index, text)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: editor.reorderable
                text: "↑"
                color: row.index > 0 ? KyTheme.title : KyTheme.disable
                font.pixelSize: 14
                TapHandler { onTapped: editor.move(row.index, row.index - 1) }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: editor.reorderable
                text: "↓"
                color: row.index < editor.rows.length - 1 ? KyTheme.title : KyTheme.disable
                font.pixelSize: 14
                TapHandler { onTapped: editor.move(row.index, row.index + 1) }
            }
            Image {
                objectName: "removeOption" + row.index
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                visible: row.index > 0
                source: "qrc:/qml/icons/file_delete.svg"
                sourceSize: Qt.size(32, 32)
                TapHandler { onTapped: editor.remove(row.index) }
            }
        }
    }

    Text {
        objectName: "addOption"
        text: "+ 添加选项"
        color: KyTheme.brandColor
        font.pixelSize: 13
        TapHandler { onTapped: editor.add() }
    }
}
