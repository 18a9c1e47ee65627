import QtQuick

// The reader's tooltip over the item it fills, made the first time the item is
// hovered: a bar of icon buttons would otherwise build a popup for each of
// them before the window can show.
Loader {
    id: lazy
    // The description; no tooltip without one.
    property string text: ""
    // Whether the pointer is over the item.
    property bool hovered: false

    objectName: "lazyToolTip"
    anchors.fill: parent
    active: false
    onHoveredChanged: {
        if (hovered && text !== "")
            active = true
    }
    sourceComponent: KyReaderTooltip {
        parent: lazy
        visible: lazy.hovered && lazy.text !== ""
        description: lazy.text
    }
}
