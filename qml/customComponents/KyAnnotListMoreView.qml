import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A menu with the line width of an annotation, 0 to 12 points: moving its
// slider reports the width, and choosing an annotation shows the annotation's.
Menu {
    id: menu
    objectName: "annotListMoreView"

    // The width shown.
    readonly property int lineWidth: widthControl.value

    signal thicknessChanged(int thickness)

    // An annotation was chosen: its width shows, without being reported.
    function signDataSelect(item) {
        if (!item)
            return
        widthControl.show(item.thickness)
    }

    title: "线条宽度"
    width: 220
    background: Rectangle {
        implicitWidth: 220
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    KyThicknessSlider {
        id: widthControl
        x: 12
        width: menu.width - 24
        topPadding: 10
        bottomPadding: 10
        from: 0
        to: 12
        value: 5
        sliderName: "moreThicknessSlider"
        labelName: "moreThicknessLabel"
        onMoved: (value) => menu.thicknessChanged(value)
    }
}
