import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A combo box with the program's field and list. In font mode every entry
// carries the font it names in its "value" role and is drawn in it.
ComboBox {
    id: control
    property string pressColor: "gray"
    property color hoverColor: KyTheme.menuHover
    property color selectedColor: KyTheme.black
    property bool fontMode: false

    model: ["First", "Second", "Third"]
    implicitWidth: 120
    implicitHeight: 40
    // The width that shows the widest entry whole, beside the arrow.
    readonly property real fittingWidth: Math.ceil(widestEntry) + KyTheme.comboTextPadding
                                         + KyTheme.comboArrowSpace + leftPadding + rightPadding
    property real widestEntry: 0

    function measureEntries() {
        let widest = 0
        for (let i = 0; i < entryProbes.count; ++i) {
            const probe = entryProbes.itemAt(i)
            if (probe)
                widest = Math.max(widest, probe.implicitWidth)
        }
        widestEntry = widest
    }

    // Each entry measured as the field draws it, fallback fonts included.
    Item {
        visible: false
        Repeater {
            id: entryProbes
            model: control.count
            onItemAdded: control.measureEntries()
            onItemRemoved: control.measureEntries()
            Text {
                required property int index
                text: control.entryText(index)
                font.family: control.fontOf(index)
                font.pixelSize: control.font.pixelSize
                onImplicitWidthChanged: control.measureEntries()
            }
        }
    }

    // The text of entry i, whatever the model's shape.
    function entryText(i) {
        if (i < 0 || i >= count)
            return ""
        return control.textAt(i)
    }

    // The "value" of entry i in font mode.
    function entryValue(i) {
        const entry = Array.isArray(model) ? model[i]
                    : (model && model.get ? model.get(i) : undefined)
        if (entry === undefined || entry === null)
            return ""
        return entry.value !== undefined ? String(entry.value) : String(entry)
    }

    // Makes the entry for text current. In font mode the entry whose value is
    // text, or entry 0; otherwise the entry whose text is text (numbers are
    // compared by the integer each entry starts with), or no change.
    function setCurrentText(text) {
        if (fontMode) {
            for (let i = 0; i < count; ++i) {
                if (entryValue(i) === String(text)) {
                    currentIndex = i
                    return
                }
            }
            currentIndex = 0
            return
        }
        const wanted = String(text)
        const asNumber = wanted.trim() !== "" && !isNaN(Number(wanted))
        for (let j = 0; j < count; ++j) {
            const shown = entryText(j)
            const same = asNumber ? parseInt(shown) === parseInt(wanted) : shown === wanted
            if (same) {
                currentIndex = j
                return
            }
        }
    }

    // Return in an editable box: select the entry of that text, or add it.
    function commitEditText(text) {
        const found = find(text)
        if (found >= 0) {
            currentIndex = found
            return
        }
        if (Array.isArray(model)) {
            const items = model.slice()
            items.push(textRole ? ({ [textRole]: text }) : text)
            model = items
        } else if (model && model.append) {
            model.append(textRole ? ({ [textRole]: text }) : { text: text })
        }
        currentIndex = count - 1
    }

    function fontOf(i) {
        return fontMode && i >= 0 ? entryValue(i) : control.font.family
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 40
        radius: 6
        color: control.editable ? KyTheme.white : KyTheme.white
        border.width: control.visualFocus ? 2 : 1
        border.color: control.pressed ? control.pressColor : KyTheme.border
    }

    indicator: Image {
        width: 14
        height: 14
        x: control.width - width - 8
        y: (control.height - height) / 2
        sourceSize: Qt.size(14, 14)
        source: "qrc:/qml/icons/reader_down.svg"
    }

    contentItem: Item {
        Text {
            visible: !control.editable
            anchors.fill: parent
            leftPadding: KyTheme.comboTextPadding
            rightPadding: KyTheme.comboArrowSpace
            text: control.displayText
            font.family: control.fontOf(control.currentIndex)
            font.pixelSize: control.font.pixelSize
            color: control.pressed ? control.pressColor : KyTheme.title
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        TextInput {
            id: editInput
            objectName: "comboEditInput"
            visible: control.editable
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 14 + 8 + 16
            text: control.editText
            font.pixelSize: control.font.pixelSize
            color: KyTheme.title
            verticalAlignment: Text.AlignVCenter
            validator: control.validator
            clip: true
            onAccepted: control.commitEditText(text)
        }
    }

    delegate: ItemDelegate {
        id: row
        required property int index
        width: control.popup.width - 2
        height: 22
        padding: 0
        background: Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            radius: 5
            color: row.hovered ? control.hoverColor : KyTheme.transparent
        }
        contentItem: Row {
            leftPadding: 12
            spacing: 6
            Image {
                width: 8
                height: 8
                anchors.verticalCenter: parent.verticalCenter
                sourceSize: Qt.size(8, 8)
                source: "qrc:/qml/icons/reader_select.svg"
                opacity: row.index === control.currentIndex ? 1 : 0
            }
            Text {
                width: row.width - 44
                anchors.verticalCenter: parent.verticalCenter
                text: control.entryText(row.index)
                font.family: control.fontOf(row.index)
                font.pixelSize: control.font.pixelSize
                color: row.index === control.currentIndex ? control.selectedColor : KyTheme.black
                elide: Text.ElideRight
            }
        }
    }

    popup: Popup {
        y: control.height - 1
        // The list shows every entry whole, even where the field is narrower.
        width: Math.max(control.width, Math.ceil(control.widestEntry) + KyTheme.comboListTextSpace)
        implicitHeight: Math.min(listView.contentHeight + 10, 400)
        padding: 1
        topPadding: 5
        bottomPadding: 5
        contentItem: ListView {
            id: listView
            clip: true
            spacing: 4
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: KyTheme.white
            radius: 6
            border.color: KyTheme.menuBorder
        }
    }
}
