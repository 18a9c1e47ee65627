import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The edit bar above the page view: signature, text, picture, crop, header and
// footer, watermark and password. A tool first asks for the edit password; the
// tools that place something stay pressed while their reader state lasts.
Rectangle {
    id: bar
    objectName: "editBarView"
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property var pageView: null
    // Shown while editing, until closed here.
    property bool shown: false
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // The pressed tool, -1 for none.
    property int selectedIndex: -1
    // The signature chooser while it is open.
    property var signPopup: null

    // The picture tool asks the tab for a picture.
    signal insertPicClicked()
    signal closeClicked()
    // A signature image was chosen to be placed.
    signal insertSign(var signUrl)

    readonly property var tools: [
        { name: "signTool", title: "签名", tip: "添加签名", icon: "reader_signature" },
        { name: "textTool", title: "文本", tip: "添加文本", icon: "reader_editText" },
        { name: "imageTool", title: "图像", tip: "添加图像", icon: "reader_editImage" },
        { name: "cropTool", title: "裁剪页面", tip: "单击以选择区域, 然后双击以裁剪", icon: "reader_editCrop" },
        { name: "headerFooterTool", title: "页眉页脚", tip: "页眉页脚", icon: "reader_editHeaderFooter" },
        { name: "waterTool", title: "水印", tip: "添加水印", icon: "reader_editWater" },
        { name: "passwordTool", title: "密码", tip: "设置密码", icon: "reader_editPass" }
    ]

    height: 48
    color: KyTheme.white

    // Opens a window of the tab's document; false when its file is not there.
    function openWindow(file, properties) {
        const component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn("窗口不可用:", file, component.errorString())
            return null
        }
        const window = component.createObject(bar, properties)
        if (window)
            window.show()
        return window
    }

    // Without a web service there are no templates to choose from: the
    // signature is a picture file of the user's own, checked when it is held.
    function chooseSignFile() {
        const chosen = KyFileHelper.getOpenFileName("选择 图片", "图片文件 (*.png *.jpg *.jpeg *.bmp)")
        if (chosen === "") {
            selectedIndex = -1
            return
        }
        insertSign(chosen)
    }

    function openSignChooser() {
        if (!KyAppSettings.serviceConfigured()) {
            chooseSignFile()
            return
        }
        const window = bar.Window.window
        const component = Qt.createComponent("KySelectSignView.qml")
        if (component.status !== Component.Ready) {
            console.warn("签名选择不可用:", component.errorString())
            selectedIndex = -1
            return
        }
        const popup = component.createObject(window ? window.contentItem : bar, { x: 264, y: 139 })
        if (!popup) {
            selectedIndex = -1
            return
        }
        signPopup = popup
        popup.selectSign.connect(function (savePath) {
            if (!bar)
                return
            bar.insertSign(savePath)
            popup.close()
        })
        popup.closed.connect(function () {
            // The bar may be gone with its tab.
            if (bar) {
                if (bar.live && bar.toolState.readerType !== KySignType.InsertSign && bar.selectedIndex === 0)
                    bar.selectedIndex = -1
                if (bar.signPopup === popup)
                    bar.signPopup = null
            }
            popup.destroy()
        })
        // The chooser loads its templates as it opens.
        popup.open()
    }

    // The chooser lives in the window, not in the bar: it goes with the tab.
    Component.onDestruction: {
        if (signPopup)
            signPopup.close()
    }

    function openPasswordWindow() {
        if (bar.document.readOnlyFileCheck())
            return
        const window = openWindow("KyPasswordSetWindow.qml",
                                  { transientParent: bar.Window.window, document: bar.document })
        if (!window)
            return
        window.showMsg.connect((title, msg) => toast.show(title, msg))
        window.closing.connect(() => window.destroy())
    }

    // The action of tool i, as a click on it.
    function clickTool(i) {
        if (!live || !document.editPermissionCheck())
            return
        const wasSelected = selectedIndex === i
        selectedIndex = wasSelected ? -1 : i
        switch (i) {
        case 0:
            if (!wasSelected)
                openSignChooser()
            else
                toolState.readerType = KySignType.Normal
            break
        case 1:
            toolState.readerType = wasSelected ? KySignType.Normal : KySignType.EditText
            break
        case 2:
            if (wasSelected) {
                toolState.readerType = KySignType.Normal
            } else {
                toolState.readerType = KySignType.EditImage
                insertPicClicked()
            }
            break
        case 3:
            toolState.readerType = wasSelected ? KySignType.Normal : KySignType.EditCrop
            break
        case 4:
            selectedIndex = -1
            decorationOpener.showHeaderFooter(document)
            break
        case 5:
            selectedIndex = -1
            decorationOpener.showWatermark(document)
            break
        case 6:
            selectedIndex = -1
            // The file menu presses this tool in form design mode too, which
            // stays: only the placing tools give way.
            if (toolState.readerType < KySignType.FormEdit)
                toolState.readerType = KySignType.Normal
            openPasswordWindow()
            break
        }
    }

    // Whether the bar is in the window the user works in: each window has a
    // bar of its own for every tab, and only that window's bar answers.
    function inActiveWindow() {
        const active = windowManager.getActiveWindow()
        return active !== null && windowManager.findApplicationWindow(bar) === active
    }

    function close() {
        selectedIndex = -1
        if (live)
            toolState.readerType = KySignType.Normal
        shown = false
        closeClicked()
    }

    function followReaderType(type) {
        switch (type) {
        case KySignType.InsertSign:
            selectedIndex = 0
            shown = true
            break
        case KySignType.EditText:
            selectedIndex = 1
            shown = true
            break
        case KySignType.EditImage:
            selectedIndex = 2
            shown = true
            break
        case KySignType.EditCrop:
            selectedIndex = 3
            shown = true
            break
        default:
            selectedIndex = -1
        }
    }

    Connections {
        target: bar.live ? bar.document : null
        function onPwdSet() {
            if (bar.inActiveWindow())
                bar.clickTool(6)
        }
    }
    Connections {
        target: bar.live ? bar.toolState : null
        function onReaderTypeChanged(type) { bar.followReaderType(type) }
    }

    KyDecorationOpener {
        id: decorationOpener
        host: bar
    }

    KyCustomToast {
        id: toast
        parent: bar.Window.window ? bar.Window.window.contentItem : bar
    }

    Row {
        anchors.centerIn: parent
        spacing: 6
        Repeater {
            model: bar.tools
            delegate: KyBarTextButton {
                required property var modelData
                required property int index
                objectName: modelData.name
                text: modelData.title
                tip: modelData.tip
                icon: "qrc:/qml/icons/" + modelData.icon + ".svg"
                pressed: bar.selectedIndex === index
                onTapped: bar.clickTool(index)
            }
        }
    }

    KyBarTextButton {
        objectName: "closeEditBar"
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
