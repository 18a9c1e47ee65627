import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The colour pop-up of the annotation tools: one palette ("颜色") or two
// ("填充" and "边框"), and the opacity slider. It keeps the chosen colours; the
// choices go out as fillColorSelect, borderColorSelect and alphaChanged.
Popup {
    id: menu
    objectName: "colorSelectMenu"

    // 0: one colour, 1: a fill and a border colour.
    property int colorMode: 0
    // The tab shown in two-colour mode: 0 fill, 1 border.
    property int currentTab: 0
    property bool showAlpha: true
    property bool showAlphaColor: false
    // The chosen colours; no fill is chosen at first.
    property string chosenFill: ""
    property string chosenBorder: "#FF0000"
    // The opacity shown, in percent.
    property int alphaValue: 100

    signal fillColorSelect(string color)
    signal borderColorSelect(string color)
    signal alphaChanged(int alpha)

    readonly property var colors: ["#0000FF", "#00FF00", "#FFD100", "#FFA500", "#FF0000", "#FF00FF",
                                    "#38E5FF", "#C5FB72", "#FCF485", "#FFA07A", "#FF6347", "#FFB6C1",
                                    "#FFFFFF", "#E5E5E5", "#CCCCCC", "#999999", "#666666", "#000000"]
    readonly property bool borderTab: colorMode === 1 && currentTab === 1

    function setMode(mode) {
        colorMode = mode
        if (mode === 0)
            currentTab = 0
    }

    // The chosen fill colour; in one-colour mode with none chosen, "#FFD100" is chosen.
    function chosenFillColor() {
        if (colorMode === 0 && chosenFill === "")
            chosenFill = "#FFD100"
        return chosenFill
    }

    // Marks a colour in the list of the tab shown.
    function selectColor(color) {
        const c = color ? String(color).toUpperCase() : ""
        if (borderTab)
            chosenBorder = c
        else
            chosenFill = c
    }

    function setAlpha(percent) {
        alphaValue = Math.round(percent)
        slider.value = alphaValue
    }

    function choose(color) {
        if (borderTab) {
            chosenBorder = color
            borderColorSelect(color)
            return
        }
        // The chosen fill again takes the fill away.
        chosenFill = chosenFill === color ? "" : color
        fillColorSelect(chosenFill)
    }

    width: 277
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    contentItem: Column {
        width: menu.availableWidth
        spacing: 10

        Row {
            spacing: 16
            Text {
                visible: menu.colorMode === 0
                text: "颜色"
                font.pixelSize: 13
                font.weight: Font.Medium
                color: KyTheme.title
            }
            Repeater {
                model: menu.colorMode === 1 ? ["填充", "边框"] : []
                delegate: Text {
                    required property string modelData
                    required property int index
                    objectName: index === 0 ? "fillTab" : "borderTab"
                    text: modelData
                    font.pixelSize: 13
                    font.weight: menu.currentTab === index ? Font.Medium : Font.Normal
                    color: menu.currentTab === index ? KyTheme.brandColor : KyTheme.second
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: menu.currentTab = index }
                }
            }
        }

        Grid {
            columns: 6
            spacing: 8
            Repeater {
                model: menu.colors
                delegate: Rectangle {
                    required property string modelData
                    readonly property bool chosen: (menu.borderTab ? menu.chosenBorder : menu.chosenFill) === modelData
                    objectName: "swatch" + modelData.substring(1)
                    width: 34
                    height: 24
                    radius: 3
                    color: modelData
                    border.width: chosen ? 2 : 1
                    border.color: chosen ? KyTheme.brandColor : KyTheme.border
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: menu.choose(modelData) }
                }
            }
        }

        Column {
            visible: menu.showAlpha
            spacing: 4
            width: parent.width
            Row {
                width: parent.width
                Text { text: "不透明度"; font.pixelSize: 13; color: KyTheme.title; width: parent.width - 40 }
                Text {
                    objectName: "alphaLabel"
                    text: Math.round(slider.value) + "%"
                    font.pixelSize: 13
                    color: KyTheme.title
                }
            }
            Slider {
                id: slider
                objectName: "alphaSlider"
                width: parent.width
                from: 0
                to: 100
                value: menu.alphaValue
                onMoved: {
                    menu.alphaValue = Math.round(value)
                    menu.alphaChanged(menu.alphaValue)
                }
            }
        }
    }
}
