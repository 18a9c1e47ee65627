import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "KyAnnotList.js" as KyAnnotList

// The filter of the annotation list: its authors and kinds as toggles; "应用"
// keeps the chosen ones, "清除" lists everything again.
Popup {
    id: view
    objectName: "annotFilterView"

    property var document: null
    property var authors: []
    property var kinds: []
    property var chosenAuthors: []
    property var chosenKinds: []
    readonly property bool anyChosen: chosenAuthors.length > 0 || chosenKinds.length > 0

    function collect() {
        const found = KyAnnotList.authorsAndKinds(document)
        authors = found.authors
        kinds = found.kinds
        chosenAuthors = document ? authors.filter(a => KyAnnotList.contains(document.authorFilters, a)) : []
        chosenKinds = document ? kinds.filter(k => KyAnnotList.contains(document.annotTypeFilters, k)) : []
    }

    function toggled(list, value) {
        const i = list.indexOf(value)
        return i >= 0 ? list.filter(v => v !== value) : list.concat([value])
    }

    function toggleAuthor(author) { chosenAuthors = toggled(chosenAuthors, author) }
    function toggleKind(kind) { chosenKinds = toggled(chosenKinds, kind) }

    function apply() {
        if (!anyChosen)
            return
        document.authorFilters = chosenAuthors
        document.annotTypeFilters = chosenKinds
        document.annotFilterChanged()
        close()
    }

    function clear() {
        document.authorFilters = []
        document.annotTypeFilters = []
        collect()
        document.annotFilterChanged()
        close()
    }

    Component.onCompleted: collect()
    onAboutToShow: collect()
    Connections {
        target: view.document
        function onSignDataChanged() { view.collect() }
    }

    width: 260
    padding: 14
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    component Toggle: Rectangle {
        id: toggle
        property string text: ""
        property bool chosen: false
        signal toggled()
        width: label.implicitWidth + 20
        height: 26
        radius: 13
        color: chosen ? KyTheme.selectBackground : KyTheme.background
        border.color: chosen ? KyTheme.brandColor : KyTheme.border
        Text {
            id: label
            anchors.centerIn: parent
            text: toggle.text
            font.pixelSize: 12
            color: toggle.chosen ? KyTheme.brandColor : KyTheme.title
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: toggle.toggled() }
    }

    contentItem: Column {
        width: view.availableWidth
        spacing: 10
        Text { text: "注释者"; font.pixelSize: 13; font.weight: Font.Medium; color: KyTheme.title }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: view.authors
                delegate: Toggle {
                    required property string modelData
                    objectName: "authorFilter_" + modelData
                    text: modelData
                    chosen: view.chosenAuthors.indexOf(modelData) >= 0
                    onToggled: view.toggleAuthor(modelData)
                }
            }
        }
        Text { text: "类型"; font.pixelSize: 13; font.weight: Font.Medium; color: KyTheme.title }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: view.kinds
                delegate: Toggle {
                    required property int modelData
                    objectName: "kindFilter_" + modelData
                    text: KyAnnotList.filterLabels[modelData]
                    chosen: view.chosenKinds.indexOf(modelData) >= 0
                    onToggled: view.toggleKind(modelData)
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Rectangle {
                objectName: "filterClear"
                width: 60
                height: 28
                radius: 4
                color: KyTheme.white
                border.color: KyTheme.border
                Text { anchors.centerIn: parent; text: "清除"; font.pixelSize: 13; color: KyTheme.title }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: view.clear() }
            }
            Rectangle {
                objectName: "filterApply"
                width: 60
                height: 28
                radius: 4
                color: KyTheme.brandColor
                opacity: view.anyChosen ? 1 : 0.4
                Text { anchors.centerIn: parent; text: "应用"; font.pixelSize: 13; color: KyTheme.white }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: view.apply() }
            }
        }
    }
}
