import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// "线条宽度" with its slider and the value in points: the line-width control of
// the annotation bar's pop-up and of the annotation list's menu.
Column {
    id: control
    property alias from: slider.from
    property alias to: slider.to
    property int value: 5
    property string sliderName: "thicknessSlider"
    property string labelName: "thicknessLabel"
    // The user moved the slider to a whole number of points.
    signal moved(int value)

    // Shows a value without reporting it.
    function show(v) {
        value = Math.max(slider.from, Math.min(slider.to, Math.round(v)))
        slider.value = value
    }

    spacing: 6
    Row {
        width: parent.width
        Text { text: "线条宽度"; font.pixelSize: 13; color: KyTheme.title; width: parent.width - 40 }
        Text {
            objectName: control.labelName
            text: Math.round(slider.value) + "点"
            font.pixelSize: 13
            color: KyTheme.title
        }
    }
    Slider {
        id: slider
        objectName: control.sliderName
        width: parent.width
        from: 1
        to: 12
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: control.value
        onMoved: {
            control.value = Math.round(value)
            control.moved(control.value)
        }
    }
}
