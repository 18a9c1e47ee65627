import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The annotation bar above the page view: the annotation tools, the eraser, and
// the colour, line-width and free-text settings. The pressed tool mirrors the
// document's reader state; every choice goes into the document's tool style or
// into the selected object.
Rectangle {
    id: bar
    objectName: "annotBarView"
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    // The page view (kept for the reader, which hands it to every tool bar).
    property var pageView: null
    // Shown once one of its tools is chosen anywhere, until closed here.
    property bool shown: false
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    readonly property int tool: live ? toolState.readerType : KySignType.Normal
    // The selected edit object, as the document last reported it.
    property var selected: null
    property bool colorEnabled: false
    property bool thicknessEnabled: false
    property bool textSetEnabled: false
    // The colour the colour button shows.
    property string shownColor: "#FFD100"

    readonly property var tools: [
        { name: "noteTool", text: "注释", tip: "注释", tool: KySignType.Annoting },
        { name: "freeTextTool", text: "文本框", tip: "文本", tool: KySignType.AnnotFreeText },
        { name: "highlightTool", text: "高亮", tip: "荧光笔", tool: KySignType.AnnotHighLight },
        { name: "drawTool", text: "绘图", tip: "马克笔", tool: KySignType.AnnotDraw }
    ]
    readonly property var shapeTools: [KySignType.AnnotRect, KySignType.AnnotCircle,
                                       KySignType.AnnotLine, KySignType.AnnotArrowLine]
    readonly property bool shapeChosen: shapeTools.indexOf(tool) >= 0

    height: 48
    color: KyTheme.white

    // A tool button: pressed again it returns to reading.
    function press(tool) {
        if (!live || !document.editPermissionCheck())
            return
        toolState.readerType = toolState.readerType === tool ? KySignType.Normal : tool
    }

    function chooseShape(tool) {
        if (!live || !document.editPermissionCheck())
            return
        toolState.readerType = tool
    }

    function close() {
        shapeList.close()
        textSet.close()
        if (live)
            toolState.readerType = KySignType.Normal
        shown = false
    }

    // The opacity a state writes and shows.
    function alphaOf(t) {
        switch (t) {
        case KySignType.AnnotDraw:
            return document.annotDrawAlpha
        case KySignType.AnnotRect:
        case KySignType.AnnotCircle:
        case KySignType.AnnotLine:
        case KySignType.AnnotArrowLine:
            return document.annotShapeAlpha
        case KySignType.AnnotHighLight:
            return document.annotHighlightAlpha
        default:
            return document.alpha
        }
    }

    function applyAlpha(percent) {
        const a = Math.round(percent) / 100
        switch (tool) {
        case KySignType.AnnotDraw:
            document.annotDrawAlpha = a
            break
        case KySignType.AnnotRect:
        case KySignType.AnnotCircle:
        case KySignType.AnnotLine:
        case KySignType.AnnotArrowLine:
            document.annotShapeAlpha = a
            break
        case KySignType.AnnotHighLight:
            document.annotHighlightAlpha = a
            break
        default:
            document.alpha = a
        }
    }

    function applyFill(color) {
        const o = selected
        const shape = (o) => o.signType === KySignType.AnnotRectData || o.signType === KySignType.AnnotCircleData
        if (o && shape(o)) {
            document.shapeFillColor = color
            o.fillColor = color
        } else if (o) {
            document.fillColor = color
        } else if (tool === KySignType.AnnotRect || tool === KySignType.AnnotCircle) {
            document.shapeFillColor = color
        } else {
            document.fillColor = color
        }
        shownColor = color
    }

    function followState(t) {
        const colouring = [KySignType.Annoting, KySignType.AnnotHighLight, KySignType.AnnotDraw].concat(shapeTools)
        if (colouring.indexOf(t) >= 0) {
            if (t === KySignType.AnnotRect || t === KySignType.AnnotCircle) {
                colorMenu.setMode(1)
                colorMenu.chosenFill = document.shapeFillColor
                shownColor = document.borderColor !== "" ? document.borderColor : colorMenu.chosenBorder
            } else {
                colorMenu.setMode(0)
                if (document.fillColor === "")
                    document.fillColor = "#FFD100"
                colorMenu.chosenFill = document.fillColor
                shownColor = document.fillColor
            }
            colorEnabled = true
            document.borderColor = colorMenu.chosenBorder
        } else if ([KySignType.Normal, KySignType.EditText, KySignType.EditImage, KySignType.AnnotErase,
                    KySignType.AnnotText, KySignType.AnnotFreeText].indexOf(t) >= 0) {
            colorEnabled = false
        }
        if ([KySignType.AnnotLine, KySignType.AnnotArrowLine, KySignType.AnnotDraw,
             KySignType.AnnotRect, KySignType.AnnotCircle].indexOf(t) >= 0) {
            document.thickness = thicknessView.thickness
            thicknessEnabled = true
        } else {
            thicknessEnabled = false
        }
        colorMenu.setAlpha(alphaOf(t) * 100)
    }

    function followSelection(o) {
        selected = o
        if (!o) {
            textSetEnabled = false
            textSet.close()
            // Nothing selected: the colour and the line width are the chosen
            // tool's again (a save with the drawing tool chosen deselects).
            colorEnabled = false
            thicknessEnabled = false
            if (live)
                followState(tool)
            return
        }
        const kind = o.signType
        if (kind === KySignType.AnnotFreeTextData) {
            colorEnabled = false
            thicknessEnabled = false
            textSetEnabled = true
            if (bar.visible) {
                textSet.showFor(o)
                textSet.open()
            }
            return
        }
        textSet.close()
        textSetEnabled = false
        if (kind === KySignType.AnnotData || kind === KySignType.AnnotHighlightData) {
            colorMenu.setMode(0)
            shownColor = o.fillColor
            thicknessEnabled = false
        } else if (kind === KySignType.AnnotRectData || kind === KySignType.AnnotCircleData) {
            colorMenu.setMode(1)
            shownColor = o.borderColor
            thicknessEnabled = true
        } else if (kind === KySignType.AnnotLineData || kind === KySignType.AnnotArrowLineData
                   || kind === KySignType.AnnotDrawData) {
            colorMenu.setMode(0)
            shownColor = o.fillColor
            thicknessEnabled = true
        } else {
            colorEnabled = false
            thicknessEnabled = false
            return
        }
        colorEnabled = true
        colorMenu.chosenFill = o.fillColor
        if (o.borderColor !== "")
            colorMenu.chosenBorder = o.borderColor
        colorMenu.setAlpha(o.alpha * 100)
        thicknessView.showThickness(o.thickness)
    }

    function followReaderType(type) {
        followState(type)
        // Only its own tools bring the bar up: the other bars have theirs.
        if (type === KySignType.AnnotErase || shapeTools.indexOf(type) >= 0
                || tools.some(entry => entry.tool === type))
            shown = true
    }

    Connections {
        target: bar.live ? bar.document : null
        function onSelectSignDataChanged(data) { bar.followSelection(data) }
        function onAllSignDataCancled() { bar.followSelection(null) }
    }
    Connections {
        target: bar.live ? bar.toolState : null
        function onReaderTypeChanged(type) { bar.followReaderType(type) }
    }
    Connections {
        target: KyAppSettings
        function onWindowTabClick() {
            if (bar.live)
                bar.document.selectSignData(null)
        }
    }

    KyColorSelectMenu {
        id: colorMenu
        parent: colorButton
        y: colorButton.height + 5
        x: (colorButton.width - width) / 2
        onFillColorSelect: (c) => bar.applyFill(c)
        onBorderColorSelect: (c) => {
            bar.document.borderColor = c
            if (colorMenu.colorMode === 1)
                bar.shownColor = c
        }
        onAlphaChanged: (a) => bar.applyAlpha(a)
    }

    KyAnnotThicknessView {
        id: thicknessView
        parent: thicknessButton
        y: thicknessButton.height + 5
        x: (thicknessButton.width - width) / 2
        onThicknessMoved: (t) => { bar.document.thickness = t }
        onLineTypeChosen: (t) => { bar.document.straightLineType = t }
    }

    KyReaderShapeListSelectView {
        id: shapeList
        parent: shapeButton
        y: shapeButton.height + 5
        onShapeChosen: (tool) => bar.chooseShape(tool)
    }

    KyAnnotTextSetView {
        id: textSet
        parent: textSetButton
        y: textSetButton.height + 5
        x: Math.min(0, (textSetButton.width - width) / 2)
        // Centred under its button, but over the pages only: never over the
        // panels on the right, whose headers it would hide.
        onAboutToShow: {
            let left = Math.min(0, (textSetButton.width - width) / 2)
            if (bar.pageView) {
                const pagesRight = bar.pageView.mapToItem(textSetButton, bar.pageView.width, 0).x
                left = Math.min(left, pagesRight - 8 - width)
            }
            x = left
        }
    }

    component Separator: Rectangle {
        width: 1
        height: 22
        anchors.verticalCenter: parent.verticalCenter
        color: KyTheme.border
    }

    Row {
        anchors.centerIn: parent
        spacing: 6
        Repeater {
            model: bar.tools
            delegate: KyBarTextButton {
                required property var modelData
                objectName: modelData.name
                text: modelData.text
                tip: modelData.tip
                pressed: bar.tool === modelData.tool
                onTapped: bar.press(modelData.tool)
            }
        }
        KyBarTextButton {
            id: shapeButton
            objectName: "shapeTool"
            text: "图形"
            tip: "形状"
            pressed: bar.shapeChosen || shapeList.opened
            onTapped: shapeList.opened ? shapeList.close() : shapeList.open()
        }
        Separator {}
        KyBarTextButton {
            objectName: "eraserTool"
            text: "橡皮"
            tip: "橡皮擦"
            pressed: bar.tool === KySignType.AnnotErase
            onTapped: bar.press(KySignType.AnnotErase)
        }
        Separator {}
        Rectangle {
            id: colorButton
            objectName: "colorButton"
            width: 32
            height: 32
            radius: 4
            opacity: bar.colorEnabled ? 1 : 0.35
            color: colorHover.hovered && bar.colorEnabled ? KyTheme.background : KyTheme.white
            Rectangle {
                objectName: "colorSwatch"
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: bar.shownColor !== "" ? bar.shownColor : KyTheme.transparent
                border.color: KyTheme.border
            }
            HoverHandler { id: colorHover }
            TapHandler { enabled: bar.colorEnabled; onTapped: colorMenu.opened ? colorMenu.close() : colorMenu.open() }
            ToolTip.visible: colorHover.hovered
            ToolTip.delay: 500
            ToolTip.text: "颜色"
        }
        Rectangle {
            id: thicknessButton
            objectName: "thicknessButton"
            width: 32
            height: 32
            radius: 4
            opacity: bar.thicknessEnabled ? 1 : 0.35
            color: thicknessHover.hovered && bar.thicknessEnabled ? KyTheme.background : KyTheme.white
            Column {
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: [1, 2, 4]
                    delegate: Rectangle { required property int modelData; width: 18; height: modelData; color: KyTheme.title }
                }
            }
            HoverHandler { id: thicknessHover }
            TapHandler {
                enabled: bar.thicknessEnabled
                onTapped: thicknessView.opened ? thicknessView.close() : thicknessView.open()
            }
            ToolTip.visible: thicknessHover.hovered
            ToolTip.delay: 500
            ToolTip.text: "更改线条粗细"
        }
        KyBarTextButton {
            id: textSetButton
            objectName: "textSetButton"
            text: "Aa"
            tip: "文本属性"
            enabledLook: bar.textSetEnabled
            pressed: textSet.opened
            onTapped: {
                if (textSet.opened) {
                    textSet.close()
                } else if (bar.selected) {
                    textSet.showFor(bar.selected)
                    textSet.open()
                }
            }
        }
    }

    KyBarTextButton {
        objectName: "closeTools"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "关闭"
        onTapped: bar.close()
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: KyTheme.dividers
    }
}
