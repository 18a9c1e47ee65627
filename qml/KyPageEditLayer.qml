import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"
import "customComponents/KyEditDrawing.js" as KyEditDrawing

// The layer over one page through which the user works on it: the items of the
// page's edit objects, and for every tool but reading and highlighting a mouse
// area above them that turns clicks and drags into the document's tool calls,
// with a preview of the shape, stroke or crop frame being drawn.
//
// Points handed to the document are in this layer's pixels (the page image at
// the current scale); strokes and eraser points are in page points (pixels / s).
Item {
    id: pageLayer
    objectName: "pageEditLayer"

    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property int page: -1
    // The page view (its flickable stops scrolling during gestures; it holds the
    // picture waiting to be placed).
    property var pageView: null
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    readonly property int tool: live ? toolState.readerType : KySignType.Normal
    readonly property real s: live ? toolState.renderScale : 1
    readonly property size viewSize: Qt.size(width, height)
    // The tools that draw by dragging: the list does not scroll while they are chosen.
    readonly property bool drawingTool: tool === KySignType.AnnotDraw || tool === KySignType.AnnotErase
                                        || shapeTool || tool === KySignType.EditCrop
    readonly property bool shapeTool: tool === KySignType.AnnotRect || tool === KySignType.AnnotCircle
                                      || tool === KySignType.AnnotLine || tool === KySignType.AnnotArrowLine
    // Reading, highlighting and form design leave the mouse to the text selection and the items.
    readonly property bool placing: live && tool !== KySignType.Normal && tool !== KySignType.AnnotHighLight
                                    && tool !== KySignType.FormEdit
    // A crop frame on this page asks for its settings window.
    signal cropSettingsRequested(var cropData)
    // The preview canvas shows something.
    property bool shouldPaint: false
    // The entries of the overlay: one per edit object, one per highlighted line.
    property var entries: []
    // The page carries more annotations than can be edited: its image shows
    // them as they are drawn, and none has an item here.
    property bool annotsShownAsDrawn: false

    // The component names by kind; objects of every kind are drawn by the
    // generic object view until a kind gets a view of its own.
    readonly property var kindNames: ({
        [KySignType.TextData]: "KyTextInput",
        [KySignType.ImageData]: "KyPic",
        [KySignType.AnnotData]: "KyAnnotView",
        [KySignType.AnnotRectData]: "KyAnnotRectView",
        [KySignType.AnnotCircleData]: "KyAnnotRectView",
        [KySignType.AnnotFreeTextData]: "KyFreeTextInput",
        [KySignType.AnnotLineData]: "KyAnnotLineView",
        [KySignType.AnnotArrowLineData]: "KyAnnotLineView",
        [KySignType.AnnotDrawData]: "KyAnnotDrawView",
        [KySignType.CropData]: "KyCropView",
        [KySignType.AnnotHighlightData]: "KyHighlightView"
    })

    function requestPreview() {
        if (previewLoader.item)
            previewLoader.item.requestPaint()
    }

    function toPage(p) { return Qt.point(p.x / s, p.y / s) }

    // Rebuilds the overlay from the document's objects of this page.
    function loadSignData() {
        if (!live || width <= 0 || height <= 0 || page < 0) {
            entries = []
            annotsShownAsDrawn = false
            return
        }
        annotsShownAsDrawn = document.annotsShownAsDrawn(page)
        const list = []
        const objects = document.getSignDataWithPage(page)
        for (let i = 0; i < objects.length; ++i) {
            const data = objects[i]
            if (!data || data.hasDelete)
                continue
            const name = kindNames[data.signType]
            if (name === undefined)
                continue
            if (data.signType === KySignType.AnnotHighlightData) {
                const rects = data.highlightRects
                for (let r = 0; r < rects.length; ++r)
                    list.push({ data: data, name: name, line: r, selected: data.isSelect,
                                rect: placeOf(data, r, viewSize) })
            } else {
                list.push({ data: data, name: name, line: -1, selected: data.isSelect,
                            rect: placeOf(data, -1, viewSize) })
            }
        }
        // The items are made anew only when something of them changed: a page
        // announced again as it was keeps its items.
        if (!sameEntries(entries, list))
            entries = list
    }

    // Where an object, or line `line` of a highlight, lies on a layer of
    // `size`. Read in a binding, it follows the object and the layer.
    function placeOf(data, line, size) {
        if (line < 0)
            return data.convertRect(data.rectInPDF, data.pageSize, size)
        const rects = data.highlightRects
        if (line >= rects.length)
            return Qt.rect(0, 0, 0, 0)
        const box = data.convertRect(rects[line], data.pageSize, size)
        return Qt.rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2)
    }

    readonly property var ownViews: ["KyPic", "KyTextInput", "KyFreeTextInput", "KyCropView"]

    function sameEntries(a, b) {
        if (a.length !== b.length)
            return false
        for (let i = 0; i < a.length; ++i) {
            const x = a[i]
            const y = b[i]
            // An annotation's own item follows its selection and its place
            // (a zoom, a narrower view, a move); the other kinds' items are
            // made anew for them.
            const follows = !ownViews.includes(x.name)
            if (x.data !== y.data || x.name !== y.name || x.line !== y.line)
                return false
            if (!follows && (x.selected !== y.selected || x.rect.x !== y.rect.x || x.rect.y !== y.rect.y
                             || x.rect.width !== y.rect.width || x.rect.height !== y.rect.height))
                return false
        }
        return true
    }

    function stopScrolling(stop) {
        if (view && view.flickable)
            view.flickable.interactive = !stop
    }

    // A click on the paper with the reading tool: nothing is selected any more,
    // neither an edit object nor a form field.
    function paperClicked() {
        if (live && tool === KySignType.Normal) {
            document.selectSignData(null)
            document.selectFormModel = null
        }
    }

    onWidthChanged: loadSignData()
    onHeightChanged: loadSignData()
    onPageChanged: loadSignData()
    Component.onCompleted: loadSignData()

    Connections {
        target: pageLayer.live ? pageLayer.document : null
        function onSignDataChanged(pageNumber) {
            if (pageNumber === pageLayer.page) {
                pageLayer.loadSignData()
                requestPreview()
            }
        }
        // Selecting an edit object ends any text selection, and the form
        // field selection: the two kinds are never selected together.
        function onSelectSignDataChanged(data) {
            if (data) {
                pageLayer.document.unSelectText()
                pageLayer.document.selectFormModel = null
            }
        }
        function onCurrentPathChanged() {
            if (pageLayer.tool === KySignType.AnnotDraw)
                requestPreview()
        }
        function onDrawPathsChanged() {
            if (pageLayer.tool === KySignType.AnnotDraw)
                requestPreview()
        }
        function onFillColorChanged() { requestPreview() }
        function onThicknessChanged() { requestPreview() }
        function onStraightLineTypeChanged() {
            if (pageLayer.shapeTool)
                requestPreview()
        }
        function onAlphaChanged() { requestPreview() }
    }
    Connections {
        target: pageLayer.live ? pageLayer.toolState : null
        function onRenderScaleChanged() { pageLayer.loadSignData() }
        function onReaderTypeChanged(type) {
            toolMouse.started = false
            pageLayer.shouldPaint = false
            if (pageLayer.drawingTool) {
                pageLayer.stopScrolling(true)
            } else if (type === KySignType.Normal || type === KySignType.FormEdit) {
                pageLayer.stopScrolling(false)
            }
            // Every tool but placing a picture lets go of the picture waiting.
            if (type !== KySignType.EditImage && type !== KySignType.InsertSign && pageLayer.pageView)
                pageLayer.pageView.insertPicUrl = undefined
            requestPreview()
        }
    }

    // The items of the page's edit objects: pictures and text editors have
    // views of their own, every other kind the generic object view.
    readonly property var pictureEntries: entries.filter(e => e.name === "KyPic")
    readonly property var textEntries: entries.filter(e => e.name === "KyTextInput" || e.name === "KyFreeTextInput")
    readonly property var cropEntries: entries.filter(e => e.name === "KyCropView")
    readonly property var otherEntries: entries.filter(e => e.name !== "KyPic" && e.name !== "KyTextInput"
                                                            && e.name !== "KyFreeTextInput" && e.name !== "KyCropView")

    // The annotations' items are made a slice at a time, the window drawing
    // and taking input between slices: a page of as many annotations as can
    // be edited has them all within a few frames, and one of a few at once.
    ListModel { id: madeOthers }
    readonly property int othersSlice: 25
    function makeOthers() {
        const list = otherEntries
        const end = Math.min(list.length, madeOthers.count + othersSlice)
        for (let i = madeOthers.count; i < end; ++i)
            madeOthers.append({ entryData: list[i].data, entryName: list[i].name, entryLine: list[i].line })
        if (madeOthers.count < list.length)
            nextOthers.start()
    }
    Timer {
        id: nextOthers
        interval: 0
        onTriggered: pageLayer.makeOthers()
    }
    onOtherEntriesChanged: {
        nextOthers.stop()
        madeOthers.clear()
        makeOthers()
    }

    // One of the page's annotations is selected: its pop-up may reach past the
    // page's foot, and the page goes above the next one to keep it in reach.
    readonly property bool holdsSelection: otherEntries.some(e => e.data !== null && e.data.isSelect)

    // While one of the page's objects is selected in reading (a note with its
    // pop-up and thread, a text box being typed into, a picture), the page's
    // objects lie above its form fields: what shows over a field takes its
    // own clicks and keys, and the field under it sees none of them. So does
    // the tool that puts something on the page, on a field as anywhere else;
    // the form tools leave the clicks to the form's layer, which places fields.
    readonly property bool holdsAnySelection: tool === KySignType.Normal
                                              && entries.some(e => e.data !== null && e.data.isSelect)
    readonly property bool formTool: tool >= KySignType.FormAddText && tool <= KySignType.FormAddList
    z: holdsAnySelection || (placing && !formTool) ? 1 : 0

    // The text object being typed into, so that it stays so when the items are made again.
    property var editingData: null

    function selectObject(data) {
        if (data && !data.isSelect)
            document.selectSignData(data)
    }

    // Deleting an annotation from the keyboard or its menu: the edit password
    // first (a highlight leaves that to the document).
    function removeObject(data) {
        if (!data || !live)
            return
        if (data.signType !== KySignType.AnnotHighlightData && !document.editPermissionCheck())
            return
        document.deleteSignData(data)
    }

    // The context menu of an annotation, after selecting it (with the edit
    // password, while reading). The menu belongs to the page, not to the
    // annotation's item: selecting opens the annotation list, the page view
    // narrows and every item of the page is made anew.
    function openObjectMenu(data, scenePosition) {
        if (!data || !live || tool !== KySignType.Normal)
            return
        if (!data.isSelect) {
            if (!document.editPermissionCheck())
                return
            document.selectSignData(data)
        }
        objectMenu.target = data
        // Where the click was in the window: the page may have moved since.
        const p = pageLayer.mapFromItem(null, scenePosition.x, scenePosition.y)
        objectMenu.popup(p.x, p.y)
    }
    Menu {
        id: objectMenu
        property var target: null
        MenuItem {
            objectName: "annotDelete"
            text: "删除"
            onTriggered: pageLayer.removeObject(objectMenu.target)
        }
    }

    Item {
        id: overlay
        objectName: "editOverlay"
        anchors.fill: parent
        Repeater {
            model: madeOthers
            delegate: KyEditObjectView {
                required property var entryData
                required property string entryName
                required property int entryLine
                objectName: entryName
                signData: entryData
                highlightLine: entryLine
                place: pageLayer.placeOf(entryData, entryLine, pageLayer.viewSize)
                document: pageLayer.document
                viewState: pageLayer.viewState
                layerSize: pageLayer.viewSize
                m_scale: pageLayer.s
                onBeginDrag: pageLayer.stopScrolling(true)
                onEndDrag: pageLayer.stopScrolling(pageLayer.drawingTool)
                onDeleteRequested: pageLayer.removeObject(signData)
                onMenuRequested: (scenePosition) => pageLayer.openObjectMenu(signData, scenePosition)
            }
        }
        Repeater {
            model: pageLayer.pictureEntries
            delegate: KyPic {
                required property var modelData
                m_signData: modelData.data
                x: modelData.rect.x
                y: modelData.rect.y
                width: modelData.rect.width
                height: modelData.rect.height
                document: pageLayer.document
                viewState: pageLayer.viewState
                layerSize: pageLayer.viewSize
                m_scale: pageLayer.s
                onClicked: pageLayer.selectObject(m_signData)
                onDeleted: pageLayer.document.deleteSignData(m_signData)
                onBeginDrag: pageLayer.stopScrolling(true)
                onEndDrag: pageLayer.stopScrolling(pageLayer.drawingTool)
            }
        }
        Repeater {
            model: pageLayer.textEntries
            delegate: KyTextInput {
                required property var modelData
                freeText: modelData.name === "KyFreeTextInput"
                m_signData: modelData.data
                resumeEditing: pageLayer.editingData === modelData.data && modelData.data.isSelect
                onEditingChanged: {
                    if (editing)
                        pageLayer.editingData = m_signData
                    else if (pageLayer.editingData === m_signData && m_signData && !m_signData.isSelect)
                        pageLayer.editingData = null
                }
                x: modelData.rect.x
                y: modelData.rect.y
                width: modelData.rect.width
                height: modelData.rect.height
                document: pageLayer.document
                viewState: pageLayer.viewState
                layerSize: pageLayer.viewSize
                m_scale: pageLayer.s
                onClicked: pageLayer.selectObject(m_signData)
                onDeleted: pageLayer.document.deleteSignData(m_signData)
                onBeginDrag: pageLayer.stopScrolling(true)
                onEndDrag: pageLayer.stopScrolling(pageLayer.drawingTool)
            }
        }
    }

    // Says, over the top of the page, why its annotations take no clicks.
    Rectangle {
        objectName: "annotsShownAsDrawnBanner"
        visible: pageLayer.annotsShownAsDrawn
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 8
        width: Math.min(parent.width - 16, bannerText.implicitWidth + 24)
        height: bannerText.implicitHeight + 12
        radius: 4
        color: "#E6FFF4CE"
        border.color: "#E0B252"
        Text {
            id: bannerText
            objectName: "annotsShownAsDrawnText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.parent.width - 40)
            elide: Text.ElideRight
            text: "本页注释过多，仅按原样显示，无法编辑"
            color: "#5C4400"
            font.pixelSize: 13
        }
    }

    // What the current gesture will make. The canvas exists only while a tool
    // that draws is chosen: a canvas as large as a huge page would take
    // gigabytes whether or not anything is drawn on it.
    Loader {
        id: previewLoader
        anchors.fill: parent
        active: pageLayer.placing
        sourceComponent: Component {
            Canvas {
                id: preview
                objectName: "toolPreview"
                anchors.fill: parent
                renderStrategy: Canvas.Cooperative

                function colour(hex, alpha) {
                    const c = pageLayer.document.hexColorToRgba(hex, alpha)
                    return Qt.rgba(c.r, c.g, c.b, c.a)
                }

                // The rectangle of a shape gesture; with Shift a square on the side of the drag.
                function shapeRect(a, b, square) {
                    let w = Math.abs(b.x - a.x)
                    let h = Math.abs(b.y - a.y)
                    if (!square)
                        return Qt.rect(Math.min(a.x, b.x), Math.min(a.y, b.y), w, h)
                    const side = Math.min(w, h)
                    return Qt.rect(b.x < a.x ? a.x - side : a.x, b.y < a.y ? a.y - side : a.y, side, side)
                }

                function snapped(a, b, shift) {
                    if (!shift)
                        return b
                    const dx = Math.abs(b.x - a.x)
                    const dy = Math.abs(b.y - a.y)
                    if (dx > dy)
                        return Qt.point(b.x, a.y)
                    if (dy > dx)
                        return Qt.point(a.x, b.y)
                    return b
                }

                function strokePaths(ctx, paths) {
                    const width = pageLayer.document.thickness * pageLayer.s
                    for (let i = 0; i < paths.length; ++i) {
                        const path = paths[i]
                        if (!path || path.length === 0)
                            continue
                        if (path.length === 1) {
                            ctx.beginPath()
                            ctx.arc(path[0].x * pageLayer.s, path[0].y * pageLayer.s, width / 2, 0, 2 * Math.PI)
                            ctx.fill()
                            continue
                        }
                        ctx.beginPath()
                        ctx.moveTo(path[0].x * pageLayer.s, path[0].y * pageLayer.s)
                        for (let p = 1; p < path.length; ++p)
                            ctx.lineTo(path[p].x * pageLayer.s, path[p].y * pageLayer.s)
                        ctx.stroke()
                    }
                }

                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    if (!pageLayer.live || !pageLayer.shouldPaint)
                        return
                    const doc = pageLayer.document
                    const a = toolMouse.start
                    const b = toolMouse.end
                    const shift = toolMouse.shift
                    ctx.lineWidth = doc.thickness * pageLayer.s
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    switch (pageLayer.tool) {
                    case KySignType.AnnotDraw: {
                        if (doc.currentDrawPage !== pageLayer.page)
                            return
                        const c = colour(doc.fillColor, doc.annotDrawAlpha)
                        ctx.strokeStyle = c
                        ctx.fillStyle = c
                        strokePaths(ctx, doc.drawPaths)
                        strokePaths(ctx, [doc.currentPath])
                        return
                    }
                    case KySignType.AnnotRect:
                    case KySignType.AnnotCircle: {
                        if (!toolMouse.started)
                            return
                        let r = shapeRect(a, b, shift)
                        if (pageLayer.tool === KySignType.AnnotCircle && shift) {
                            const d = Math.min(Math.abs(b.x - a.x), Math.abs(b.y - a.y))
                            r = Qt.rect((a.x + b.x) / 2 - d / 2, (a.y + b.y) / 2 - d / 2, d, d)
                        }
                        ctx.strokeStyle = colour(doc.borderColor, 1.0)
                        ctx.fillStyle = colour(doc.shapeFillColor, doc.annotShapeAlpha)
                        ctx.beginPath()
                        if (pageLayer.tool === KySignType.AnnotRect)
                            ctx.rect(r.x, r.y, r.width, r.height)
                        else
                            ctx.ellipse(r.x, r.y, r.width, r.height)
                        ctx.fill()
                        ctx.stroke()
                        return
                    }
                    case KySignType.AnnotLine:
                    case KySignType.AnnotArrowLine: {
                        if (!toolMouse.started)
                            return
                        const e = snapped(a, b, shift)
                        const c = colour(doc.fillColor, 1.0)
                        ctx.strokeStyle = c
                        ctx.fillStyle = c
                        ctx.beginPath()
                        ctx.moveTo(a.x, a.y)
                        ctx.lineTo(e.x, e.y)
                        ctx.stroke()
                        if (pageLayer.tool === KySignType.AnnotArrowLine)
                            KyEditDrawing.arrowHead(ctx, a, e, doc.thickness * pageLayer.s)
                        return
                    }
                    case KySignType.EditCrop: {
                        if (!toolMouse.started || !toolMouse.pressed)
                            return
                        const r = shapeRect(a, b, shift)
                        ctx.lineWidth = 1
                        ctx.strokeStyle = KyTheme.brandColor
                        ctx.fillStyle = colour(KyTheme.brandColor.toString(), 0.3)
                        ctx.beginPath()
                        ctx.rect(r.x, r.y, r.width, r.height)
                        ctx.fill()
                        ctx.stroke()
                        return
                    }
                    }
                }
            }
        }
    }

    // The eraser's reach around the pointer.
    Rectangle {
        objectName: "eraserRing"
        visible: pageLayer.tool === KySignType.AnnotErase && toolMouse.containsMouse
        width: 10 * pageLayer.s
        height: width
        radius: width / 2
        x: toolMouse.mouseX - width / 2
        y: toolMouse.mouseY - height / 2
        color: "transparent"
        border.color: KyTheme.brandColor
    }

    // The picture waiting to be placed follows the pointer.
    Image {
        objectName: "waitingPicture"
        readonly property bool waiting: pageLayer.pageView !== null && pageLayer.pageView.insertPicUrl !== undefined
                                        && pageLayer.pageView.insertPicUrl !== ""
        visible: waiting && toolMouse.containsMouse
                 && (pageLayer.tool === KySignType.EditImage || pageLayer.tool === KySignType.InsertSign)
        source: waiting ? pageLayer.pageView.insertPicUrl : ""
        x: toolMouse.mouseX
        y: toolMouse.mouseY
        width: pageLayer.pageView && pageLayer.pageView.insertPicSize ? pageLayer.pageView.insertPicSize.width : 0
        height: pageLayer.pageView && pageLayer.pageView.insertPicSize ? pageLayer.pageView.insertPicSize.height : 0
        opacity: 0.7
    }

    MouseArea {
        id: toolMouse
        objectName: "toolMouseArea"
        anchors.fill: parent
        enabled: pageLayer.placing
        hoverEnabled: true
        preventStealing: true
        // A shape or crop gesture runs from its first press to the click that
        // makes it; the end follows the pointer.
        property bool started: false
        property point start: Qt.point(0, 0)
        property point end: Qt.point(0, 0)
        property bool shift: false
        // The tools draw their own cursor image over the page (KyToolCursor);
        // placing a picture keeps the arrow.
        cursorShape: pageLayer.tool === KySignType.EditImage || pageLayer.tool === KySignType.InsertSign
                     ? Qt.ArrowCursor : Qt.BlankCursor

        function finishShape() {
            const a = start
            const b = end
            started = false
            pageLayer.shouldPaint = false
            requestPreview()
            const doc = pageLayer.document
            switch (pageLayer.tool) {
            case KySignType.AnnotRect:
                doc.addAnnotRectData(pageLayer.page, pageLayer.viewSize, a, b, shift)
                break
            case KySignType.AnnotCircle:
                doc.addAnnotCircleData(pageLayer.page, pageLayer.viewSize, a, b, shift)
                break
            case KySignType.AnnotArrowLine:
                doc.addAnnotLineData(pageLayer.page, pageLayer.viewSize, a, b, shift, 1)
                break
            case KySignType.AnnotLine:
                doc.addAnnotLineData(pageLayer.page, pageLayer.viewSize, a, b, shift, 0)
                break
            }
        }

        onPressed: (mouse) => {
            // The tool placing an object is this window's: the document acts for it.
            if (pageLayer.viewState)
                pageLayer.viewState.act()
            const doc = pageLayer.document
            const p = Qt.point(mouse.x, mouse.y)
            shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
            if (pageLayer.tool === KySignType.AnnotDraw) {
                pageLayer.shouldPaint = true
                doc.currentDrawPage = pageLayer.page
                doc.currentPath = [pageLayer.toPage(p)]
            } else if (pageLayer.tool === KySignType.AnnotErase) {
                pageLayer.shouldPaint = true
                doc.eraserLine(pageLayer.toPage(p), pageLayer.page)
            } else if (pageLayer.shapeTool || pageLayer.tool === KySignType.EditCrop) {
                pageLayer.shouldPaint = true
                if (!started) {
                    started = true
                    start = p
                    end = p
                    pageLayer.stopScrolling(true)
                }
                // The crop frame gives way when a new one is made (at the
                // release), so that a double-click on it can open its settings.
                if (pageLayer.tool !== KySignType.EditCrop)
                    doc.removeCropData()
            }
        }
        onPositionChanged: (mouse) => {
            const doc = pageLayer.document
            const p = Qt.point(mouse.x, mouse.y)
            shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
            if (pageLayer.tool === KySignType.AnnotDraw && pressed) {
                const path = doc.currentPath
                path.push(pageLayer.toPage(p))
                doc.currentPath = path
            } else if (pageLayer.tool === KySignType.AnnotErase && pressed) {
                doc.eraserLine(pageLayer.toPage(p), pageLayer.page)
            } else if (pageLayer.shapeTool || pageLayer.tool === KySignType.EditCrop) {
                end = p
                requestPreview()
            }
        }
        onReleased: (mouse) => {
            const doc = pageLayer.document
            const p = Qt.point(mouse.x, mouse.y)
            switch (pageLayer.tool) {
            case KySignType.AnnotDraw: {
                const paths = doc.drawPaths
                paths.push(doc.currentPath)
                doc.drawPaths = paths
                doc.currentPath = []
                break
            }
            case KySignType.EditCrop: {
                const a = start
                const b = end
                started = false
                requestPreview()
                if (Math.abs(b.x - a.x) >= 0.1 || Math.abs(b.y - a.y) >= 0.1) {
                    doc.removeCropData()
                    doc.addCropData(pageLayer.page, pageLayer.viewSize, a, b)
                }
                break
            }
            case KySignType.EditText: {
                const objects = doc.getSignDataWithPage(pageLayer.page)
                for (let i = 0; i < objects.length; ++i)
                    objects[i].isSelect = false
                pageLayer.toolState.readerType = KySignType.Normal
                doc.addTextData(pageLayer.page, pageLayer.viewSize, p)
                break
            }
            case KySignType.Annoting:
                doc.addAnnotData(pageLayer.page, pageLayer.viewSize, p)
                break
            case KySignType.AnnotFreeText:
                doc.addFreeTextAnnot(pageLayer.page, pageLayer.viewSize, p)
                break
            case KySignType.EditImage:
            case KySignType.InsertSign:
                if (pageLayer.pageView && pageLayer.pageView.insertPicUrl) {
                    doc.addPicData(pageLayer.page, pageLayer.pageView.insertPicUrl, p, pageLayer.viewSize)
                    pageLayer.pageView.insertPicUrl = undefined
                }
                break
            }
        }
        onClicked: (mouse) => {
            if (!pageLayer.shapeTool)
                return
            const p = Qt.point(mouse.x, mouse.y)
            shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
            pageLayer.shouldPaint = true
            if (!started) {
                started = true
                start = p
                end = p
                pageLayer.stopScrolling(true)
                return
            }
            end = p
            if (Math.abs(end.x - start.x) < 0.1 && Math.abs(end.y - start.y) < 0.1)
                return
            finishShape()
        }
    }

    // The crop frame lies above the tool's mouse area: a drag on it moves it, a
    // drag beside it draws a new one, and a double-click on it asks for its
    // settings whichever tool is chosen.
    Item {
        objectName: "cropOverlay"
        anchors.fill: parent
        Repeater {
            model: pageLayer.cropEntries
            delegate: KyCropView {
                required property var modelData
                objectName: modelData.name
                signData: modelData.data
                x: modelData.rect.x
                y: modelData.rect.y
                width: modelData.rect.width
                height: modelData.rect.height
                document: pageLayer.document
                viewState: pageLayer.viewState
                layerSize: pageLayer.viewSize
                onSettingsRequested: (cropData) => pageLayer.cropSettingsRequested(cropData)
                onBeginDrag: pageLayer.stopScrolling(true)
                onEndDrag: pageLayer.stopScrolling(pageLayer.drawingTool)
            }
        }
    }
}
