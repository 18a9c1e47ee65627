import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A colour swatch that opens the colour menu. The menu's choices come out as
// fillColorSelect / borderColorSelect / alphaChanged.
Rectangle {
    id: root
    property string m_defaltColor: "#000000"
    property int m_padding: 4
    property int m_colorMenuToBtnMargin: 5
    property bool m_showAlpha: false
    property bool m_isForm: false
    property bool m_showAlphaColor: false

    signal borderColorSelect(string color)
    signal fillColorSelect(string color)
    signal alphaChanged(int alpha)

    readonly property int menuWidth: 277
    readonly property int menuHeight: 279
    property var colorMenu: null

    implicitWidth: 32
    implicitHeight: 32
    color: KyTheme.white
    border.width: 1
    border.color: KyTheme.second

    Rectangle {
        id: swatch
        anchors.fill: parent
        anchors.margins: root.m_padding
        color: root.m_defaltColor

        Canvas {
            id: noColorMark
            anchors.fill: parent
            visible: root.m_defaltColor.toUpperCase() === "#00000000"
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = KyTheme.noColorMark
                ctx.lineWidth = 3
                ctx.beginPath()
                ctx.moveTo(0, height)
                ctx.lineTo(width, 0)
                ctx.stroke()
            }
        }
    }

    // Where the menu opens, in the button's coordinates: below it when there is
    // room, else above it when there is room there, else below; centred on it
    // and shifted left when it would pass the window's right edge.
    function menuPosition(windowWidth, windowHeight) {
        const topLeft = mapToItem(null, 0, 0)
        const bottom = topLeft.y + height
        let y
        if (windowHeight - bottom - m_colorMenuToBtnMargin > menuHeight)
            y = height + m_colorMenuToBtnMargin
        else if (topLeft.y - m_colorMenuToBtnMargin > menuHeight)
            y = -menuHeight - m_colorMenuToBtnMargin
        else
            y = height + m_colorMenuToBtnMargin
        let x = (width - menuWidth) / 2
        const excess = (menuWidth - width) / 2
        const spaceRight = windowWidth - (topLeft.x + width)
        if (excess > spaceRight)
            x -= excess - spaceRight + 5
        return Qt.point(x, y)
    }

    function ensureMenu() {
        if (colorMenu)
            return colorMenu
        const component = Qt.createComponent("KyColorSelectMenu.qml")
        if (component.status !== Component.Ready) {
            console.warn("颜色菜单组件不可用:", component.errorString())
            return null
        }
        colorMenu = component.createObject(root, {
            showAlpha: m_showAlpha,
            showAlphaColor: m_showAlphaColor
        })
        if (!colorMenu)
            return null
        if (typeof colorMenu.selectColor === "function")
            colorMenu.selectColor(m_defaltColor)
        colorMenu.fillColorSelect.connect(function(c) {
            root.fillColorSelect(c)
            if (!root.m_isForm)
                root.m_defaltColor = c
        })
        colorMenu.borderColorSelect.connect(function(c) {
            root.borderColorSelect(c)
            if (!root.m_isForm)
                root.m_defaltColor = c
        })
        colorMenu.alphaChanged.connect(function(a) {
            root.alphaChanged(a)
            swatch.opacity = a / 100
        })
        return colorMenu
    }

    // Marks color in the menu and paints the swatch with it.
    function setSignDataTextColor(color) {
        m_defaltColor = color
        const menu = ensureMenu()
        if (menu && typeof menu.selectColor === "function")
            menu.selectColor(color)
    }

    onM_defaltColorChanged: noColorMark.requestPaint()

    TapHandler {
        onTapped: {
            const menu = root.ensureMenu()
            if (!menu)
                return
            const window = root.Window.window
            const p = root.menuPosition(window ? window.width : 0, window ? window.height : 0)
            menu.x = p.x
            menu.y = p.y
            menu.open()
        }
    }
}
