import QtQuick

// A soft shadow around a rounded frame, drawn as rounded rectangles that grow
// outwards and fade: no shader and no effect module, so a window that has one
// starts as fast as one that has none and looks the same on every backend.
// Fill it over the frame and put it below the frame.
Item {
    id: shadow
    // The frame's corner radius.
    property real radius: 0
    // How far the shadow reaches beyond the frame, in pixels.
    property real spread: 8
    property color color: "#40000000"
    property real horizontalOffset: 0
    property real verticalOffset: 0

    readonly property int steps: Math.max(1, Math.round(spread / 2))

    Repeater {
        model: shadow.steps
        Rectangle {
            required property int index
            readonly property real grow: (index + 1) * shadow.spread / shadow.steps
            x: shadow.horizontalOffset - grow
            y: shadow.verticalOffset - grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: shadow.radius + grow
            // Every layer lies under the ones inside it, so the shadow is
            // darkest at the frame and fades to nothing at its reach.
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.color.a / (shadow.steps + 1))
            antialiasing: true
        }
    }
}
