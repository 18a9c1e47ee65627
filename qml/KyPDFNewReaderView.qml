import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The page view of a tab: every page of the document in one scrolling column.
// Only the pages within visibleMargin of the viewport have an item; the others
// exist as numbers only (their tops in pageOffsets), so a document of a
// thousand pages scrolls as lightly as one of ten. The window's own zoom
// (viewState's renderScale) lays the pages out; this view keeps the point
// under the zoom centre in place. Another window of the same document zooms,
// scrolls and chooses its tools on its own.
FocusScope {
    id: view

    property var document: null
    // The zoom and the tool of this window's view of the document.
    property KyViewState viewState: null
    property bool onScaling: false
    property bool onScrolling: false
    // Assigning a scale here passes it to the window's view.
    property real renderScale: 1.0
    // The current tool's cursor and a picture waiting to be placed; the page tools use them.
    property string customCursor: "qrc:/qml/icons/reader_annot_annot.svg"
    property var insertPicUrl: undefined
    property var insertPicSize
    property int m_currentPage: 0
    property bool isJumping: false
    // Sum of all page heights in points, kept until the page count or rotation changes.
    property real originContentHeight: 0
    // View position of the last wheel zoom, NaN when none is pending.
    property real scaleMouseX: NaN
    property real scaleMouseY: NaN
    // The next zoom keeps the top of the view in place (resizing, side panels).
    property bool keepTopOnZoom: false
    // Top and bottom of every page at the current scale, in whole pixels, so
    // that every page image lands on the screen's pixel grid unscaled.
    property var pageOffsets: []
    property var pageBottoms: []

    // Page sizes in points, and the scale the layout was made for.
    property var pageWidths: []
    property var pageHeights: []
    property real maxPageWidth: 0
    property real layoutScale: 1.0
    readonly property int pageCount: pageHeights.length
    readonly property real rowSpacing: 6
    readonly property real visibleMargin: 50
    // The pages that have an item now, first and last (-1 when none).
    property int firstLoadedPage: -1
    property int lastLoadedPage: -1

    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    readonly property Flickable flickable: flick

    signal pageChanged(int pageNumber)
    // A crop frame drawn on a page asks for the crop settings window.
    signal cropSettingsRequested(var cropData)
    signal needUpdate()
    // A page item has a drawing of its page (or its failure) to show.
    signal pageArrived()

    // ---- Geometry -------------------------------------------------------------

    // The list's height at the current layout.
    function listHeight() {
        return pageCount > 0 ? pageBottoms[pageCount - 1] : 0
    }

    // Reads the page sizes of the document anew and lays the list out.
    function relayout() {
        const widths = []
        const heights = []
        let total = 0
        if (live && document.isOpened) {
            // One call for all the sizes: a long document has thousands of pages.
            const count = document.getPageCount()
            const table = document.pageSizeTable()
            for (let i = 0; i < count; ++i) {
                const w = 2 * i + 1 < table.length ? table[2 * i] : 0
                const h = 2 * i + 1 < table.length ? table[2 * i + 1] : 0
                widths.push(w)
                heights.push(h)
                total += h
            }
        }
        pageWidths = widths
        originContentHeight = total
        maxPageWidth = live && widths.length > 0 ? document.getMaxWidth() : 0
        pageHeights = heights
        layoutScale = live && viewState ? viewState.renderScale : 1.0
        updateOffsets()
        container.width = Math.round(maxPageWidth * layoutScale)
        container.height = listHeight()
        loadedPages.clear()
        firstLoadedPage = -1
        lastLoadedPage = -1
        updateLoadedPages()
    }

    function updateOffsets() {
        const offsets = new Array(pageHeights.length)
        const bottoms = new Array(pageHeights.length)
        let top = 0
        for (let i = 0; i < pageHeights.length; ++i) {
            offsets[i] = Math.round(top)
            bottoms[i] = Math.round(top + pageHeights[i] * layoutScale)
            top += pageHeights[i] * layoutScale + rowSpacing
        }
        pageBottoms = bottoms
        pageOffsets = offsets
    }

    function pageTop(page) {
        return pageOffsets[page]
    }

    function pageBottom(page) {
        return pageBottoms[page]
    }

    // The left edge of a page in the list, where its row puts it.
    function pageLeft(page) {
        return Math.round((container.width - Math.round(pageWidths[page] * layoutScale)) / 2)
    }

    // The first page whose bottom lies below y (pageCount when none).
    function firstPageEndingBelow(y) {
        let low = 0
        let high = pageCount
        while (low < high) {
            const mid = (low + high) >> 1
            if (pageBottom(mid) > y)
                high = mid
            else
                low = mid + 1
        }
        return low
    }

    // The y of the viewport's top in list coordinates.
    function listTop() {
        return flick.contentY - container.y
    }

    // Gives items to the pages within the margin of the viewport and takes them
    // from the others; pages that stay keep their items.
    function updateLoadedPages() {
        if (onScaling)
            return
        let first = -1
        let last = -1
        if (pageCount > 0 && flick.height > 0) {
            const top = listTop() - visibleMargin
            const bottom = listTop() + flick.height + visibleMargin
            first = firstPageEndingBelow(top)
            last = first
            while (last + 1 < pageCount && pageTop(last + 1) < bottom)
                ++last
            if (first >= pageCount || pageTop(first) >= bottom) {
                first = -1
                last = -1
            }
        }
        if (first === firstLoadedPage && last === lastLoadedPage)
            return
        if (first < 0 || firstLoadedPage < 0 || first > lastLoadedPage || last < firstLoadedPage) {
            loadedPages.clear()
            for (let p = first; p >= 0 && p <= last; ++p)
                loadedPages.append({ page: p })
        } else {
            while (loadedPages.count > 0 && loadedPages.get(0).page < first)
                loadedPages.remove(0)
            while (loadedPages.count > 0 && loadedPages.get(loadedPages.count - 1).page > last)
                loadedPages.remove(loadedPages.count - 1)
            for (let p = Math.min(firstLoadedPage, last + 1) - 1; p >= first; --p)
                loadedPages.insert(0, { page: p })
            for (let q = Math.max(lastLoadedPage, first - 1) + 1; q <= last; ++q)
                loadedPages.append({ page: q })
        }
        firstLoadedPage = first
        lastLoadedPage = last
    }

    // The page at the viewport's centre becomes the current page.
    function updateCurrentPage() {
        if (pageCount === 0)
            return
        const centre = listTop() + flick.height / 2
        // Spans of neighbouring pages meet in the middle of the gap between them.
        const page = Math.min(firstPageEndingBelow(centre - 3), pageCount - 1)
        if (page !== m_currentPage) {
            m_currentPage = page
            if (live && acting)
                document.currentPage = page
            pageChanged(page)
        }
    }

    // ---- Navigation -----------------------------------------------------------

    // Scrolls so that the point (in page points) of the page is at the top, as
    // far as the content allows; zoom > 0 sets the scale first.
    function goToLocation(page, location, zoom) {
        if (isJumping) {
            console.log("正在跳转!当前不可跳转")
            return
        }
        if (pageCount === 0)
            return
        isJumping = true
        page = Math.max(0, Math.min(pageCount - 1, page))
        if (zoom > 0)
            viewState.renderScale = zoom
        const locationY = location && location.y !== undefined ? location.y : 0
        const y = container.y + pageTop(page) + locationY * layoutScale
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        const target = Math.max(0, Math.min(y, maxY))
        if (!(flick.contentY === maxY && target >= maxY)) {
            flick.contentY = target
            bringPageAcross(page)
            flick.returnToBounds()
        }
        pageChanged(page)
        m_currentPage = page
        if (live && acting)
            document.currentPage = page
        isJumping = false
        needUpdate()
    }

    // ---- Zoom -----------------------------------------------------------------

    // The page in view, which the fitting zooms fit: pages of one document
    // may differ in size (an A3 plate among A4 pages, a page turned).
    function pageInView() {
        return Math.max(0, Math.min(pageCount - 1, m_currentPage))
    }

    // Scrolls sideways so that the page is in view: one narrower than the view
    // in its middle, a wider one from its left edge.
    function bringPageAcross(page) {
        if (page < 0 || page >= pageCount)
            return
        const maxX = Math.max(0, flick.contentWidth - flick.width)
        const width = Math.round(pageWidths[page] * layoutScale)
        const left = container.x + pageLeft(page)
        const x = width <= flick.width ? left + (width - flick.width) / 2 : left
        flick.contentX = Math.round(Math.max(0, Math.min(maxX, x)))
    }

    function scaleToWidth(width, height) {
        if (width <= 0) {
            console.log("宽度异常:", width)
            return
        }
        const page = pageInView()
        if (pageCount === 0 || pageWidths[page] <= 0)
            return
        const scale = width / pageWidths[page]
        viewState.fitWithScale = scale
        viewState.renderScale = scale
        bringPageAcross(page)
    }

    function scaleToPage(width, height) {
        const page = pageInView()
        if (pageCount === 0 || pageWidths[page] <= 0 || pageHeights[page] <= 0 || height <= 0)
            return
        if (width / height > pageWidths[page] / pageHeights[page])
            viewState.renderScale = height / pageHeights[page]
        else
            viewState.renderScale = width / pageWidths[page]
        bringPageAcross(page)
    }

    // The page point under a point of the view: the page, the distance below
    // its top (in points, or in pixels when the point lies in the gap above it)
    // and the distance from the list's left edge in points.
    function anchorAt(mx, my) {
        const lx = mx + flick.contentX - container.x
        const ly = my + flick.contentY - container.y
        const page = Math.max(0, Math.min(firstPageEndingBelow(ly), pageCount - 1))
        const top = pageTop(page)
        const inGap = ly < top
        return { mx: mx, my: my, page: page, inGap: inGap,
                 dy: inGap ? ly - top : (ly - top) / layoutScale, x: lx / layoutScale }
    }

    // Scrolls so that the anchor's page point is under its view point again, as
    // far as the content allows.
    function restoreAnchor(anchor) {
        const top = pageTop(anchor.page)
        const ly = anchor.inGap ? top + anchor.dy : top + anchor.dy * layoutScale
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        const maxX = Math.max(0, flick.contentWidth - flick.width)
        flick.contentY = Math.round(Math.max(0, Math.min(maxY, container.y + ly - anchor.my)))
        flick.contentX = Math.round(Math.max(0, Math.min(maxX, container.x + anchor.x * layoutScale - anchor.mx)))
    }

    // Lays the list out at the document's new scale, keeping the page point
    // under the zoom centre in place: the wheel position, the top of the view
    // after a resize or when the view is at the top, else the viewport centre.
    // Positions are found through the page under the centre, so the gaps
    // between pages, which do not scale, move nothing on long documents.
    function zoomTo(scale) {
        const wheel = !isNaN(scaleMouseX) && !isNaN(scaleMouseY)
        const top = !wheel && (keepTopOnZoom || flick.contentY <= 0)
        const anchor = pageCount > 0
                ? anchorAt(wheel ? scaleMouseX : (top ? 0 : flick.width / 2),
                           wheel ? scaleMouseY : (top ? 0 : flick.height / 2))
                : null
        layoutScale = Math.round(scale * 100) / 100
        updateOffsets()
        container.width = Math.round(maxPageWidth * layoutScale)
        container.height = listHeight()
        if (anchor)
            restoreAnchor(anchor)
        scaleMouseX = NaN
        scaleMouseY = NaN
        keepTopOnZoom = false
        updateLoadedPages()
        updateCurrentPage()
    }

    // Lays every page out anew (after the pages changed under the view).
    function reload() {
        relayout()
        needUpdate()
    }

    function zoomIn() {
        viewState.renderScale = viewState.renderScale * Math.SQRT2
    }

    function zoomOut() {
        const s = viewState.renderScale
        if (isNaN(s) || s <= 0.1) {
            console.warn("Scale too small or invalid:", s)
            viewState.renderScale = 0.1
            return
        }
        viewState.renderScale = Math.max(0.1, s / Math.SQRT2)
    }

    // ---- Coordinates ----------------------------------------------------------

    // A point of the view in page points: {page, x, y}; page -1 outside pages.
    function toPDFCoordinates(x, y) {
        const listX = x + flick.contentX - container.x
        const listY = y + flick.contentY - container.y
        const page = firstPageEndingBelow(listY)
        if (page >= pageCount || listY < pageTop(page))
            return { page: -1, x: 0, y: 0 }
        const left = pageLeft(page)
        return { page: page, x: (listX - left) / layoutScale, y: (listY - pageTop(page)) / layoutScale }
    }

    // A page point in view coordinates.
    function toScreenCoordinates(page, x, y) {
        if (page < 0 || page >= pageCount)
            return Qt.point(0, 0)
        const left = pageLeft(page)
        return Qt.point(container.x + left + x * layoutScale - flick.contentX,
                        container.y + pageTop(page) + y * layoutScale - flick.contentY)
    }

    // Holds a picture (or signature image) under the pointer until a click on
    // a page places it: a fifth of the view's width with the picture's
    // proportions, no taller than the view, as the page will place it.
    function addPic(picUrl) {
        let size = live ? document.getImageShowSize(picUrl, width) : Qt.size(-1, -1)
        if (size.height > height && height > 0)
            size = Qt.size(size.width * height / size.height, height)
        insertPicSize = size
        insertPicUrl = picUrl
    }

    onRenderScaleChanged: {
        if (live && viewState && Math.abs(renderScale - viewState.renderScale) > 0.0001)
            viewState.renderScale = renderScale
    }

    // Whether this window's view is the one the document acts for: the
    // document's own current page, search hits and zoom commands are its.
    readonly property bool acting: !viewState || viewState.acting

    onDocumentChanged: relayout()
    // A view made for a document already open (a new window of it) is given
    // its document and its window's state as it is made, which no change
    // reports: it lays its pages out at that state's zoom once made.
    Component.onCompleted: relayout()
    onWidthChanged: {
        if (!live || !viewState || width <= 0)
            return
        if (Math.abs(viewState.renderScale - viewState.fitWithScale) < 0.01) {
            keepTopOnZoom = true
            scaleToWidth(flick.width, flick.height)
            keepTopOnZoom = false
        }
    }

    Connections {
        target: view.live ? view.viewState : null
        function onRenderScaleChanged(scale) {
            view.renderScale = view.viewState.renderScale
            if (!view.onScaling)
                view.zoomTo(view.viewState.renderScale)
        }
        // This view's current page becomes the document's when it acts.
        function onActingChanged() {
            if (view.viewState.acting && view.pageCount > 0)
                view.document.currentPage = view.m_currentPage
        }
    }
    Connections {
        target: view.live ? view.document : null
        function onFitWidthChanged() {
            if (view.acting)
                view.scaleToWidth(flick.width, flick.height)
        }
        function onPageCountChanged() {
            view.pagesChangedUnderView()
        }
        function onPageRotateChanged() {
            view.pagesChangedUnderView()
        }
        function onSearchResultLocated(page, rect) {
            if (!view.acting)
                return
            console.log("🧩 搜索-跳转:", page, rect)
            view.goToLocation(page, Qt.point(rect.x, rect.y), 0)
        }
    }

    // Pages were added, deleted, turned or cropped: the layout is made anew at
    // the same zoom, and the document's current page (which follows its page
    // across the change) comes back to where the current page was in the view,
    // at the same share of its height. A view fitted to the width of its page
    // fits the page in view anew, which may have turned.
    function pagesChangedUnderView() {
        // Read first: the new layout may move the view, which names a current page.
        const current = live ? (acting ? document.currentPage : m_currentPage) : 0
        const fitting = live && viewState && Math.abs(viewState.renderScale - viewState.fitWithScale) < 0.01
        const viewY = flick.height / 2
        let share = 0
        if (pageCount > 0) {
            const centre = anchorAt(flick.width / 2, flick.height / 2)
            const height = pageHeights[centre.page]
            if (!centre.inGap && height > 0)
                share = Math.max(0, Math.min(1, centre.dy / height))
        }
        relayout()
        if (pageCount === 0 || !live) {
            needUpdate()
            return
        }
        const page = Math.max(0, Math.min(pageCount - 1, current))
        const listY = pageTop(page) + share * pageHeights[page] * layoutScale
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        const maxX = Math.max(0, flick.contentWidth - flick.width)
        flick.contentY = Math.round(Math.max(0, Math.min(maxY, container.y + listY - viewY)))
        flick.contentX = Math.round(Math.max(0, Math.min(maxX, flick.contentX)))
        updateLoadedPages()
        m_currentPage = page
        if (acting)
            document.currentPage = page
        pageChanged(page)
        if (fitting)
            scaleToWidth(flick.width, flick.height)
        needUpdate()
    }

    // ---- Keys -----------------------------------------------------------------

    function scrollBy(dy) {
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        flick.contentY = Math.round(Math.max(0, Math.min(maxY, flick.contentY + dy)))
    }

    function scrollSideways(dx) {
        const maxX = Math.max(0, flick.contentWidth - flick.width)
        flick.contentX = Math.round(Math.max(0, Math.min(maxX, flick.contentX + dx)))
    }

    // Pixels one wheel notch (an angle delta of 120) scrolls.
    readonly property real wheelStep: Qt.styleHints.wheelScrollLines * 40

    // Every wheel event moves the view by its own delta, however fast they come
    // and while pages are still loading; with Ctrl (Alt on macOS) it zooms
    // about the pointer instead.
    function wheelMoved(wheel) {
        if (!live)
            return
        const zoomKey = Qt.platform.os === "osx" ? Qt.AltModifier : Qt.ControlModifier
        if (wheel.modifiers & zoomKey) {
            if (wheel.angleDelta.y === 0)
                return
            scaleMouseX = wheel.x
            scaleMouseY = wheel.y
            const s = viewState.renderScale * Math.pow(1.1, wheel.angleDelta.y / 120)
            viewState.renderScale = Math.max(0.1, Math.min(100, s))
            // A scale the document did not change leaves no zoom pending.
            scaleMouseX = NaN
            scaleMouseY = NaN
            return
        }
        let dx = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 120 * wheelStep
        let dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * wheelStep
        if (wheel.modifiers & Qt.ShiftModifier) {
            dx = dx !== 0 ? dx : dy
            dy = 0
        }
        if (dy !== 0)
            scrollBy(-dy)
        if (dx !== 0)
            scrollSideways(-dx)
    }

    focus: true
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Down: scrollBy(40); break
        case Qt.Key_Up: scrollBy(-40); break
        case Qt.Key_Right:
            if (flick.contentWidth > flick.width) {
                scrollSideways(40)
                break
            }
            goToLocation(m_currentPage + 1, Qt.point(0, 0), 0)
            break
        case Qt.Key_Left:
            if (flick.contentWidth > flick.width) {
                scrollSideways(-40)
                break
            }
            goToLocation(m_currentPage - 1, Qt.point(0, 0), 0)
            break
        case Qt.Key_PageDown:
        case Qt.Key_Space: scrollBy(flick.height - 40); break
        case Qt.Key_PageUp: scrollBy(-(flick.height - 40)); break
        case Qt.Key_Home: goToLocation(0, Qt.point(0, 0), 0); break
        case Qt.Key_End: goToLocation(pageCount - 1, Qt.point(0, 0), 0); break
        default: return
        }
        event.accepted = true
    }

    // ---- The list -------------------------------------------------------------

    ListModel { id: loadedPages }

    Timer {
        id: scrollEnd
        interval: 150
        onTriggered: {
            view.onScrolling = false
            view.needUpdate()
        }
    }

    function scrolled() {
        onScrolling = true
        scrollEnd.restart()
    }

    Flickable {
        id: flick
        objectName: "pageFlickable"
        anchors.fill: parent
        clip: true
        contentWidth: Math.max(width, container.width)
        contentHeight: Math.max(height, container.height)
        boundsBehavior: Flickable.StopAtBounds
        // Page images are drawn pixel for pixel: the content never rests between pixels.
        pixelAligned: true
        // A scroll bar shows only when there is something to scroll to.
        ScrollBar.vertical: ScrollBar {
            objectName: "verticalScrollBar"
            policy: flick.contentHeight > flick.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            width: 10
        }
        ScrollBar.horizontal: ScrollBar {
            objectName: "horizontalScrollBar"
            policy: flick.contentWidth > flick.width + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            height: 10
        }

        // The pages shown are the ones within the flickable's own height: a
        // view made for a document already open (a second window's) is laid
        // out before the flickable has its height.
        onHeightChanged: {
            view.updateLoadedPages()
            view.needUpdate()
        }
        onContentYChanged: {
            view.scrolled()
            view.updateLoadedPages()
            view.updateCurrentPage()
        }
        onContentXChanged: view.scrolled()
        onFlickStarted: view.scrolled()
        onMovementEnded: {
            scrollEnd.stop()
            view.onScrolling = false
            view.needUpdate()
        }

        Item {
            id: container
            objectName: "pageContainer"
            x: Math.max(0, Math.round((flick.width - width) / 2))
            y: Math.max(0, Math.round((flick.height - height) / 2))

            Repeater {
                model: loadedPages
                delegate: Rectangle {
                    id: pageRow
                    required property int page
                    // A drag selection runs on this page (until the first move after its release).
                    property bool selecting: false
                    objectName: "pageRow" + page
                    readonly property real pageWidth: Math.round(view.pageWidths[page] * view.layoutScale)
                    x: view.pageLeft(page)
                    y: view.pageOffsets[page] !== undefined ? view.pageOffsets[page] : 0
                    width: pageWidth
                    height: view.pageBottoms[page] !== undefined ? view.pageBottoms[page] - y : 0
                    // Above the next page while the pop-up of a selected
                    // annotation may reach onto it.
                    z: editLayer.holdsSelection ? 1 : 0
                    color: KyTheme.white

                    PdfImageItem {
                        id: pageItem
                        objectName: "pageItem"
                        anchors.fill: parent
                        document: view.document
                        viewState: view.viewState
                        pageNumber: pageRow.page
                        useTile: true
                        isVisible: true
                        onScaling: view.onScaling
                        isScrolling: view.onScrolling
                        fillColor: "white"
                        onPageArrived: view.pageArrived()
                        onIsSelecttingChanged: (isSelect) => {
                            flick.interactive = !isSelect
                            pageRow.selecting = isSelect
                        }
                        Connections {
                            target: view
                            function onNeedUpdate() { pageItem.update() }
                            function onOnScalingChanged() {
                                if (!view.onScaling)
                                    pageItem.update()
                            }
                        }
                        // A page that cannot be shown says so in the part of
                        // it in view, wherever the list is scrolled.
                        Connections {
                            target: flick
                            function onContentYChanged() {
                                if (pageItem.showsFailure())
                                    pageItem.update()
                            }
                            function onContentXChanged() {
                                if (pageItem.showsFailure())
                                    pageItem.update()
                            }
                        }
                    }

                    // The page tools and the items of edit objects and form
                    // fields come here, above the page.
                    Item {
                        id: pageToolLayer
                        objectName: "pageToolLayer"
                        anchors.fill: parent

                        // Text selection with the reading and highlight tools: a
                        // drag that starts on text selects, any other drag scrolls.
                        MouseArea {
                            id: pageMouse
                            objectName: "pageMouseArea"
                            anchors.fill: parent
                            readonly property int tool: view.viewState ? view.viewState.readerType : KySignType.Normal
                            readonly property bool selects: tool === KySignType.Normal
                                                            || tool === KySignType.AnnotHighLight
                            property bool overText: false
                            enabled: selects
                            hoverEnabled: true
                            preventStealing: !flick.interactive
                            // The highlighter shows its own cursor image instead.
                            cursorShape: tool === KySignType.AnnotHighLight ? Qt.BlankCursor
                                         : tool === KySignType.Normal && overText ? Qt.IBeamCursor : Qt.ArrowCursor

                            function track(mouse, down) {
                                if (pinch.active)
                                    return
                                overText = pageItem.isMouseOverSelectableText(mouse.x, mouse.y, down)
                            }

                            // Whether the press began a selection: its click then
                            // is the end of a gesture, not a click on the paper.
                            property bool pressedOnText: false

                            onPressed: (mouse) => {
                                view.forceActiveFocus()
                                // A press on the paper ends typing in a form
                                // field or a note, whose text is kept then.
                                const typing = view.Window.activeFocusItem
                                if (typing && typing !== view)
                                    typing.focus = false
                                track(mouse, true)
                                pressedOnText = pageRow.selecting
                            }
                            onPositionChanged: (mouse) => track(mouse, pressed)
                            // The drag ends where the button comes up, so that moving
                            // on afterwards leaves the selection as it was made.
                            onReleased: (mouse) => track(mouse, false)
                            onClicked: {
                                if (tool === KySignType.Normal && !pressedOnText && view.document) {
                                    view.document.unSelectText()
                                    editLayer.paperClicked()
                                }
                            }
                            onDoubleClicked: (mouse) => {
                                // The double-click's presses began a drag; it ends
                                // here, or the next move would replace the word by
                                // the dragged rectangle.
                                if (pageRow.selecting)
                                    track(mouse, false)
                                pageItem.doubleClickText(mouse.x, mouse.y)
                            }
                        }

                        // The items of the page's edit objects and the tools that make them.
                        KyPageEditLayer {
                            id: editLayer
                            anchors.fill: parent
                            document: view.document
                            viewState: view.viewState
                            page: pageRow.page
                            pageView: view
                            onCropSettingsRequested: cropData => view.cropSettingsRequested(cropData)
                        }

                        KyFormPageLayer {
                            anchors.fill: parent
                            document: view.document
                            viewState: view.viewState
                            page: pageRow.page
                        }

                        // The tool's cursor image, or the outline of the form
                        // field a click places, above everything on the page
                        // (the edit layer too, while it lies above the fields).
                        HoverHandler { id: pageHover }
                        KyToolCursor {
                            id: toolCursor
                            objectName: "toolCursor"
                            z: 2
                            tool: view.viewState ? view.viewState.readerType : KySignType.Normal
                            source: view.customCursor
                            hovering: pageHover.hovered
                            at: pageHover.point.position
                        }

                        Connections {
                            target: view.viewState
                            function onReaderTypeChanged(type) {
                                const image = toolCursor.imageFor(type)
                                if (image !== "")
                                    view.customCursor = image
                            }
                        }
                        Connections {
                            target: view.document
                            // A click elsewhere or a selected edit object drops the
                            // selection; a drag starting on another page drops this one.
                            function onUnSelectText() {
                                if (!pageRow.selecting) {
                                    pageItem.clearSelectedText()
                                    pageItem.mupdate()
                                }
                            }
                            function onIsSelectText(page, isSelect) {
                                if (isSelect && page !== pageRow.page) {
                                    pageItem.clearSelectedText()
                                    pageItem.mupdate()
                                }
                            }
                        }
                    }
                }
            }
        }

        PinchHandler {
            id: pinch
            target: null
            minimumScale: 0.1
            maximumScale: 10
            minimumRotation: 0
            maximumRotation: 0
            property real initialScale: 1
            property real initialWidth: 0
            property real initialHeight: 0
            property point centre
            property point centreInView

            function takeStart() {
                initialScale = view.viewState.renderScale
                initialWidth = container.width
                initialHeight = container.height
                centre = Qt.point(centroid.position.x + flick.contentX - container.x,
                                  centroid.position.y + flick.contentY - container.y)
                centreInView = centroid.position
            }

            onActiveChanged: {
                if (!view.live)
                    return
                if (active) {
                    view.onScaling = true
                    takeStart()
                } else {
                    view.onScaling = false
                    flick.returnToBounds()
                    view.updateLoadedPages()
                    view.updateCurrentPage()
                }
            }
            onUpdated: {
                if (!active || !view.live)
                    return
                const q = Math.round(initialScale * activeScale * 100) / 100
                if (Math.abs(q - view.viewState.renderScale) < 0.0001)
                    return
                view.viewState.renderScale = q
                view.layoutScale = q
                view.updateOffsets()
                container.width = Math.round(view.maxPageWidth * q)
                container.height = view.listHeight()
                const factor = q / initialScale
                if (container.height < flick.height) {
                    flick.contentY = 0
                } else if (initialHeight < flick.height) {
                    console.log("重置高度-解决单页文件从小到大缩放时,中心位置漂移的问题")
                    flick.contentY = 0
                    takeStart()
                } else {
                    flick.contentY = Math.max(0, centre.y * factor - centreInView.y)
                }
                if (container.width < flick.width || initialWidth < flick.width)
                    flick.contentX = 0
                else
                    flick.contentX = Math.max(0, centre.x * factor - centreInView.x)
            }
        }
    }

    // Above the pages, for the wheel only: clicks and drags pass through.
    MouseArea {
        id: wheelArea
        objectName: "wheelArea"
        anchors.fill: flick
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => view.wheelMoved(wheel)
    }
}
