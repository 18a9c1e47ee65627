import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "KyFileText.js" as FileText

// The menu bar of a main window. Its entries work on the selected tab of this
// window and that tab's document; the main window answers the file and window
// signals. Entries that change a document pass the sign-in gate and the edit
// gate first, and every refusal says why.
MenuBar {
    id: root
    property var appWindow

    // Each title tells its menu about itself (see KyMenu's closing).
    delegate: MenuBarItem {
        id: barTitle
        onMenuChanged: {
            if (menu && menu.barItem !== undefined)
                menu.barItem = barTitle
        }
        Component.onCompleted: {
            if (menu && menu.barItem !== undefined)
                menu.barItem = barTitle
        }
        // Held until the click that follows the release has been handled.
        onPressedChanged: {
            if (!menu || menu.titlePressed === undefined)
                return
            const own = menu
            if (pressed)
                own.titlePressed = true
            else
                Qt.callLater(() => { own.titlePressed = false })
        }
    }
    property var screenModel
    property var menuFileModel

    property alias varnelMenu: varnelMenu
    property alias fileMenu: fileMenu
    property alias editMenu: editMenu
    property alias viewMenu: viewMenu
    property alias signMenu: signMenu
    property alias screenMenu: screenMenu
    property alias helpMenu: helpMenu

    // Enabled states, computed when a menu opens and when the tab selection
    // changes (so that shortcuts follow the selection too).
    property bool fileSelected: false
    // A tab of any kind is selected, the merge tab included: what closes.
    property bool tabSelected: false
    property bool fileUnSaved: false
    property bool pasteEnabled: false
    property bool fileMenuOpen: false
    // The selected tab's document while one is selected: the view menu's texts.
    property var viewDoc: null
    // While the selected tab shows its tool bar, that bar's buttons hold the
    // keys of saving and printing (and the bottom bar those of zooming): the
    // entries show those keys but leave them to the bars, so that one press
    // never finds two owners.
    readonly property bool readerHoldsKeys: !!viewDoc && viewDoc.showToolBar
    // The preferences window this menu bar opened last.
    property var preferencesWindow: null

    signal aboutVarnelClicked()
    signal preferencesClicked()
    signal fileOpenClicked()
    signal fileCreateFromFileClicked()
    signal fileCreateFromClipboardClicked()
    signal fileCreateBlankClicked()
    signal fileInsertFromFileClicked()
    signal fileInsertFromClipboardClicked()
    signal fileInsertBlankClicked()
    signal fileSaveClicked(int index, string filePath)
    signal fileSaveAsClicked(int index, string filePath)
    signal fileSaveAsReducedClicked(int index, string filePath)
    signal fileProtectClicked(int index, string filePath)
    signal fileRenameClicked(int index, string filePath)
    signal filePrintClicked(int index, string filePath)
    signal fileCloseClicked(int index, string filePath)
    signal editCutClicked()
    signal editCopyClicked()
    signal editPasteClicked()
    signal showToolbarClicked()
    signal hideSidebarClicked()
    signal thumbnailClicked()
    signal outlineClicked()
    signal actualSizeClicked()
    signal zoomToWindowClicked()
    signal zoomInClicked()
    signal zoomOutClicked()
    signal addSignClicked(int index, string filePath)
    signal windowNewClicked(int index, string filePath)
    signal screenClicked(string screenName)
    signal selectFileWithFilePath(int section, int index, string filePath)
    signal helpContactClicked()
    signal helpWebsiteClicked()
    // Declared for listeners to come; no entry emits them.
    signal editAddTextClicked()
    signal editAddImageClicked()
    signal editAddSignClicked()
    signal editDeletePageClicked()
    signal editRotateCCWClicked()
    signal editRotateCWClicked()
    signal bookmarkClicked()
    signal continuousScrollClicked()
    signal singlePageClicked()
    signal doublePageClicked()
    signal readingModeClicked()
    signal windowRemoveClicked()
    signal helpManualClicked()

    // This window's index among the main windows; -1 while the window manager
    // is gone (the program is quitting).
    function getSection() {
        return windowManager ? windowManager.getWindowIndex(appWindow) : -1
    }

    function tabModel() {
        if (!windowManager)
            return null
        const models = windowManager.getAllTabModels()
        const section = getSection()
        return section >= 0 && section < models.length ? models[section] : null
    }

    // The selected document tab of this window, -1 for none.
    function getSelectFileIndex() {
        const model = tabModel()
        if (!model)
            return -1
        for (let i = 0; i < model.count; ++i) {
            const entry = model.get(i)
            if (entry.type !== 2 && entry.wselected)
                return i
        }
        return -1
    }

    // The selected tab of this window of any kind (the merge tab included), -1 for none.
    function getSelectTabIndex() {
        const model = tabModel()
        if (!model)
            return -1
        for (let i = 0; i < model.count; ++i) {
            if (model.get(i).wselected)
                return i
        }
        return -1
    }

    function getSelectFilePath() {
        const index = getSelectFileIndex()
        return index >= 0 ? tabModel().get(index).wfilePath : ""
    }

    function hasFileSelected() {
        return !!appWindow && appWindow.active && getSelectFileIndex() > -1
    }

    function hasFileUnSaved() {
        const path = getSelectFilePath()
        return path !== "" && KyMupdfManager.docHaveUnsavedData(path)
    }

    // The document of the selected tab, null for none.
    function selectedDocument() {
        const path = getSelectFilePath()
        return path !== "" ? KyMupdfManager.getDocWithFileUrl(path) : null
    }

    // When a menu opens (menuOpening), the entries need this window active as
    // well; a change of the selected tab sets them from the selection alone,
    // so that the shortcuts follow it.
    function refreshStates(menuOpening) {
        fileSelected = menuOpening ? hasFileSelected() : getSelectFileIndex() > -1
        tabSelected = (!menuOpening || (!!appWindow && appWindow.active)) && getSelectTabIndex() > -1
        fileUnSaved = fileSelected && hasFileUnSaved()
        pasteEnabled = fileSelected && KyFileHelper.isPasteEnabled()
        viewDoc = fileSelected ? selectedDocument() : null
    }

    // --- Gates: each says why it stops ---------------------------------------

    // The selected tab's document; without one the user is told so.
    function requireDocument() {
        const doc = selectedDocument()
        if (!doc || !doc.isOpened) {
            messageBox.information("提示", "请先打开一个文档")
            return null
        }
        return doc
    }

    // The selected document when the user may change it: signed in (when
    // signInGate is set), allowed to edit and the document not signed. The
    // gates show their own refusal (the sign-in page, the password prompt,
    // the signed-document warning).
    function editableDocument(signInGate) {
        if (signInGate && !KyAppSettings.passSignInGate())
            return null
        const doc = requireDocument()
        if (!doc)
            return null
        return doc.editPermissionCheck() && !doc.realFileEditCheck() ? doc : null
    }

    // The selected tab for an entry behind the sign-in gate, or -1.
    function signedInSelection() {
        if (!KyAppSettings.passSignInGate())
            return -1
        const index = getSelectFileIndex()
        if (index < 0)
            messageBox.information("提示", "请先打开一个文档")
        return index
    }

    // --- Windows this menu bar opens -----------------------------------------

    function showPreferencesInfo() {
        // One preferences window per main window: a second request brings the
        // open one to the front.
        if (preferencesWindow && preferencesWindow.visible) {
            preferencesWindow.raise()
            preferencesWindow.requestActivate()
            return
        }
        const component = Qt.createComponent("KyPreferences.qml")
        if (component.status !== Component.Ready) {
            console.warn("prefWindow 组件加载失败: ", component.errorString())
            return
        }
        const window = component.createObject(root, { transientParent: root.appWindow || null })
        if (!window)
            return
        preferencesWindow = window
        // A closed window is not kept: the next request makes a fresh one. A
        // close the window refused (a timestamp address to mend) keeps it.
        window.closing.connect((close) => {
            if (close.accepted)
                window.destroy()
        })
        window.show()
    }

    function showAboutWindow(parentObject) {
        const component = Qt.createComponent("KyAboutApplication.qml")
        if (component.status !== Component.Ready) {
            console.warn("aboutWindow 组件加载失败")
            return null
        }
        const window = component.createObject(parentObject || root, { transientParent: root.appWindow || null })
        if (!window)
            return null
        window.closing.connect(() => window.destroy())
        window.show()
        return window
    }

    // The page operations of the selected tab's document, null without one.
    function pageOperations() {
        menuPageOperations.document = selectedDocument()
        return menuPageOperations.live ? menuPageOperations : null
    }

    property KyPageOperations menuPageOperations: KyPageOperations {
        hostWindow: root.appWindow
        reportsFailures: false
    }

    // The page-insertion window: type 0 a file, 1 clipboard items, 2 a blank page.
    function insertPage(type, filePath) {
        const ops = pageOperations()
        if (!ops)
            return null
        const window = ops.openWindow("KyInsertPage.qml", { type: type, filePath: filePath })
        if (!window)
            console.warn("Dialog 组件加载失败")
        return window
    }

    // Clipboard items (texts and file URLs) made into one PDF; its URL, or "".
    function handleSelectFiles(items) {
        const paths = []
        for (const item of items) {
            const text = String(item)
            if (typeof item === "string") {
                // The clipboard may hold a password: its length is logged, not its text.
                console.log("选择的文本内容:", text.length, "characters")
                const target = KyFileHelper.getTempTransferFilePath("文本")
                if (KyMupdfManager.textToPDF(text, target) === 0)
                    paths.push(target)
                continue
            }
            console.log("选择的文件:", text)
            const type = KyFileHelper.getFileType(text)
            if (type === KyFileHelper.Pdf) {
                paths.push(text)
            } else if (type === KyFileHelper.Pic) {
                const target = KyFileHelper.getTempTransferFilePath(KyFileHelper.getBaseName(text))
                if (KyMupdfManager.imgToPDF([text], target) === 0)
                    paths.push(target)
            }
        }
        for (const path of paths) {
            if (!KyFileHelper.checkFileOpenPWD(path, "")) {
                messageBox.critical("提示", "暂不支持插入加密文件")
                return ""
            }
        }
        if (paths.length > 1) {
            const merged = KyFileHelper.getTempMergeFilePath(KyFileHelper.getBaseName(paths[0])
                                                              + KyUtil.getRandomString(6))
            const result = KyMupdfManager.mergeDocuments(paths, paths.map(() => ""),
                                                         KyFileHelper.getLocalPath(merged))
            if (result !== 0) {
                console.log("合并失败，错误码：", result)
                return ""
            }
            console.log("合并成功！")
            KyFileHelper.clearTempFiles("/tempTransferFiles")
            return merged
        }
        return paths.length === 1 ? paths[0] : ""
    }

    function openUrl(address, missing) {
        if (address === "")
            messageBox.information("提示", missing)
        else
            Qt.openUrlExternally(address)
    }

    Connections {
        target: KyAppSettings
        function onOpenPreferenceMenu() {
            console.log("onOpenPreferenceMenu")
            root.preferencesClicked()
            root.showPreferencesInfo()
        }
        function onOpenSigningPreferences() {
            root.showPreferencesInfo()
            if (root.preferencesWindow)
                root.preferencesWindow.select(1)
        }
        function onOpenAboutMenu() {
            root.aboutVarnelClicked()
            root.showAboutWindow(root)
        }
        // A document the program made has no file of its own yet: its save
        // asks the active window where to put it, on the desktop first.
        function onCurrentFileSaveAs() {
            if (!root.appWindow || !root.appWindow.active)
                return
            root.saveSelectedAs()
        }
        // A document whose file another program changed was not saved over
        // it: the window that shows it asks where to save it instead, once
        // its message box is gone (and the window maybe not yet active again).
        function onSaveAsOffered(document) {
            if (!root.appWindow || root.selectedDocument() !== document || !document.haveSignData())
                return
            root.saveSelectedAs()
        }
        // Sent before the window marks its new selection.
        function onWindowTabClick() {
            Qt.callLater(root.refreshStates, false)
        }
    }

    // Save as for the selected tab.
    function saveSelectedAs() {
        if (!KyAppSettings.passSignInGate())
            return
        const index = root.getSelectFileIndex()
        if (index < 0)
            return
        const path = root.getSelectFilePath()
        root.fileSaveAsClicked(index, path)
        console.log("filePath:", path, KyFileHelper.adjustSavePath(path))
        fileDialog.saveAs(0, path)
    }

    // The menu bar's file dialog, in save mode: a copy of the selected
    // document under a new name (saveType 0), which the document then
    // follows, or a reduced copy (saveType 1), which it does not.
    property QtObject fileDialog: QtObject {
        objectName: "menuFileDialog"
        property int saveType: 0

        // Asks where to save, starting from `proposed` (a file or a folder),
        // and saves the selected document there.
        function saveAs(type, proposed) {
            const doc = root.requireDocument()
            if (!doc)
                return
            saveType = type
            // A document the program made in its temporary folder is proposed
            // beside the file it was made from, under a plain name.
            const source = proposed
            const generated = type === 0 && doc.isFileCreatFromClipBoard() && !!root.appWindow
                    && typeof root.appWindow.generatedSavePath === "function"
            if (generated)
                proposed = root.appWindow.generatedSavePath(source)
            else if (type === 0)
                proposed = KyFileHelper.adjustSavePath(proposed)
            const chosen = KyFileHelper.getSaveFileName("保存文件", "PDF 文件 (*.pdf)", proposed)
            if (chosen === "")
                return
            console.log("保存路径:", chosen)
            // Without edits its file is simply kept there.
            if (generated && !KyMupdfManager.docHaveUnsavedData(source)) {
                root.appWindow.keepGenerated(source, chosen)
                return
            }
            if (saveType === 0) {
                // A failure is told by the document, with its reason.
                doc.saveDocumentAs(chosen)
                return
            }
            // The copy takes in the edits not yet saved; the file stays as it is.
            // It is written beside the window, which answers meanwhile; the
            // document says how it went, once it has.
            doc.compressDocLater(KyFileHelper.getAbsolutePath(chosen), 0.5)
        }
    }

    // --- The program menu ------------------------------------------------------

    KyMenu {
        id: varnelMenu
        objectName: "varnelMenu"
        title: Qt.platform.os === "osx" ? "" : "Quillo"
        delegate: KyMenuItem {}
        Action {
            id: aboutAction
            objectName: "aboutAction"
            text: "关于 Quillo"
            onTriggered: {
                root.aboutVarnelClicked()
                root.showAboutWindow(aboutAction)
            }
        }
        Action {
            objectName: "preferencesAction"
            text: "首选项..."
            onTriggered: {
                root.preferencesClicked()
                root.showPreferencesInfo()
            }
        }
    }

    // --- 文件 ----------------------------------------------------------------------

    KyMenu {
        id: fileMenu
        objectName: "fileMenu"
        title: "文件"
        delegate: KyMenuItem {}
        onAboutToShow: {
            root.refreshStates(true)
            root.fileMenuOpen = true
        }
        onAboutToHide: root.fileMenuOpen = false

        Action {
            text: "打开..."
            shortcut: "Ctrl+O"
            onTriggered: root.fileOpenClicked()
        }
        KyCreateMenu {
            delegate: KyMenuItem {}
            onFromFileClicked: root.fileCreateFromFileClicked()
            onFromClipboardClicked: root.fileCreateFromClipboardClicked()
            onBlankClicked: root.fileCreateBlankClicked()
        }
        KyMenu {
            id: insertMenu
            objectName: "insertMenu"
            title: "插入页面"
            delegate: KyMenuItem {}
            enabled: root.fileSelected
            Action {
                objectName: "insertFromFileAction"
                text: "从文件..."
                enabled: root.fileSelected
                onTriggered: {
                    if (!root.editableDocument(true))
                        return
                    root.fileInsertFromFileClicked()
                    root.pageOperations().openInsertFromFile()
                }
            }
            Action {
                objectName: "insertFromClipboardAction"
                text: "从剪贴板..."
                enabled: root.fileSelected
                onTriggered: {
                    if (!root.editableDocument(true))
                        return
                    root.fileInsertFromClipboardClicked()
                    const path = root.handleSelectFiles(KyFileHelper.getClipboardItems())
                    if (path !== "")
                        root.insertPage(1, path)
                    else
                        messageBox.information("提示", "剪贴板中没有可插入的文本、PDF 文件或图片")
                }
            }
            Action {
                objectName: "insertBlankAction"
                text: "空白页面"
                enabled: root.fileSelected
                onTriggered: {
                    if (!root.editableDocument(true))
                        return
                    root.fileInsertBlankClicked()
                    root.insertPage(2, "")
                }
            }
        }
        MenuSeparator {}
        Action {
            objectName: "saveAction"
            text: "保存"
            readonly property string shownShortcut: "Ctrl+S"
            shortcut: root.readerHoldsKeys ? "" : shownShortcut
            // Enabled while the menu is closed, so that the shortcut always
            // reaches the action, whose own test decides.
            enabled: !root.fileMenuOpen || (root.fileSelected && root.fileUnSaved)
            onTriggered: {
                if (!KyAppSettings.passSignInGate())
                    return
                const index = root.getSelectFileIndex()
                if (index > -1 && root.hasFileUnSaved())
                    root.fileSaveClicked(index, root.getSelectFilePath())
            }
        }
        Action {
            objectName: "saveAsAction"
            text: "另存为"
            shortcut: "Shift+Ctrl+S"
            enabled: root.fileSelected
            onTriggered: {
                const index = root.signedInSelection()
                if (index < 0)
                    return
                const path = root.getSelectFilePath()
                root.fileSaveAsClicked(index, path)
                fileDialog.saveAs(0, path)
            }
        }
        Action {
            objectName: "compressAction"
            text: "另存为缩小大小的PDF"
            enabled: root.fileSelected
            onTriggered: {
                const index = root.signedInSelection()
                if (index < 0)
                    return
                const path = root.getSelectFilePath()
                root.fileSaveAsReducedClicked(index, path)
                fileDialog.saveAs(1, FileText.folderUrl(path))
            }
        }
        Action {
            objectName: "renameAction"
            text: "重命名"
            enabled: root.fileSelected
            onTriggered: {
                const index = root.signedInSelection()
                if (index > -1)
                    root.fileRenameClicked(index, root.getSelectFilePath())
            }
        }
        Action {
            objectName: "protectAction"
            text: "使用密码进行保护"
            enabled: root.fileSelected
            onTriggered: {
                const index = root.signedInSelection()
                if (index < 0)
                    return
                root.fileProtectClicked(index, root.getSelectFilePath())
                // The edit bar of the tab in the active window answers by
                // pressing its "密码" tool: one way to the password window.
                const doc = root.requireDocument()
                if (doc && doc.editPermissionCheck())
                    root.whenActive(() => doc.pwdSet())
            }
        }
        MenuSeparator {}
        Action {
            objectName: "printAction"
            text: "打印..."
            readonly property string shownShortcut: "Ctrl+P"
            shortcut: root.readerHoldsKeys ? "" : shownShortcut
            enabled: root.fileSelected
            onTriggered: {
                const index = root.signedInSelection()
                if (index > -1)
                    root.filePrintClicked(index, root.getSelectFilePath())
            }
        }
        Action {
            objectName: "closeAction"
            text: "关闭文件"
            shortcut: "Ctrl+W"
            // Taken while a long action holds the window: the tab closes once it is done.
            readonly property bool closesWhileBusy: true
            // The merge tab closes like a document's.
            enabled: root.tabSelected
            onTriggered: {
                const index = root.getSelectTabIndex()
                if (index > -1)
                    root.fileCloseClicked(index, root.tabModel().get(index).wfilePath)
            }
        }
    }

    // Calls `call` once this menu bar's window is the active one. A box that
    // just closed (the edit password's) leaves no window active until the
    // platform gives the activation back. A later request replaces one still
    // waiting.
    property var callWhenActive: null
    function whenActive(call) {
        const window = root.appWindow
        if (!window || window.active) {
            call()
            return
        }
        callWhenActive = call
        window.requestActivate()
    }
    Connections {
        target: root.appWindow || null
        function onActiveChanged() {
            if (!root.appWindow.active || !root.callWhenActive)
                return
            const call = root.callWhenActive
            root.callWhenActive = null
            call()
        }
    }

    // --- 编辑 ----------------------------------------------------------------------

    KyMenu {
        id: editMenu
        objectName: "editMenu"
        title: "编辑"
        delegate: KyMenuItem {}
        onAboutToShow: root.refreshStates(true)

        Action {
            objectName: "cutAction"
            text: "剪切"
            shortcut: "Ctrl+X"
            enabled: root.fileSelected
            onTriggered: {
                root.editCutClicked()
                const doc = root.selectedDocument()
                if (doc)
                    doc.cutSelectText()
            }
        }
        Action {
            objectName: "copyAction"
            text: "复制"
            shortcut: "Ctrl+C"
            enabled: root.fileSelected
            onTriggered: {
                root.editCopyClicked()
                const doc = root.selectedDocument()
                if (!doc)
                    return
                if (doc.selectedText !== "")
                    doc.copyTextToClipboard(doc.selectedText)
                else
                    doc.copySelectText()
            }
        }
        Action {
            objectName: "pasteAction"
            text: "粘贴"
            shortcut: "Ctrl+V"
            enabled: root.fileSelected && root.pasteEnabled
            onTriggered: {
                root.editPasteClicked()
                const content = KyFileHelper.getPasteContent()
                // The clipboard may hold a password: its length is logged, not its text.
                console.log("粘贴内容:", content.length, "characters")
                const doc = root.selectedDocument()
                if (doc && content !== "")
                    doc.pasteContentToFocusTextInput(content)
            }
        }
        MenuSeparator {}
        Action {
            objectName: "addTextAction"
            text: "添加文本"
            enabled: root.fileSelected
            onTriggered: {
                const doc = root.editableDocument(false)
                if (doc)
                    doc.readerType = KySignType.EditText
            }
        }
        Action {
            objectName: "addImageAction"
            text: "添加图像"
            enabled: root.fileSelected
            onTriggered: {
                const doc = root.editableDocument(false)
                if (doc)
                    doc.readerType = KySignType.EditImage
            }
        }
        Action {
            objectName: "editAddSignAction"
            text: "添加签名"
            enabled: root.fileSelected
            onTriggered: {
                const doc = root.editableDocument(false)
                if (!doc)
                    return
                doc.readerType = KySignType.Normal
                root.addSignClicked(root.getSelectFileIndex(), root.getSelectFilePath())
            }
        }
        MenuSeparator {}
        Action {
            objectName: "deletePageAction"
            text: "删除页面"
            enabled: root.fileSelected
            onTriggered: {
                const doc = root.editableDocument(true)
                if (!doc)
                    return
                // The tab of the document opens its page-deletion window.
                if (doc.getPageCount() > 1)
                    doc.deletePageClick()
                else
                    messageBox.warning("提示", "文档至少需要保留一页")
            }
        }
        KyMenu {
            id: rotateMenu
            objectName: "rotateMenu"
            title: "旋转页面"
            delegate: KyMenuItem {}
            enabled: root.fileSelected
            Action {
                objectName: "rotateCCWAction"
                text: "逆时针旋转"
                enabled: root.fileSelected
                onTriggered: {
                    const doc = root.editableDocument(true)
                    if (doc)
                        doc.updatePageRotate(doc.currentPage, doc.currentPage, 0, -90)
                }
            }
            Action {
                objectName: "rotateCWAction"
                text: "顺时针旋转"
                enabled: root.fileSelected
                onTriggered: {
                    const doc = root.editableDocument(true)
                    if (doc)
                        doc.updatePageRotate(doc.currentPage, doc.currentPage, 0, 90)
                }
            }
        }
        MenuSeparator {}
        Action {
            objectName: "watermarkAction"
            text: "水印..."
            enabled: root.fileSelected
            onTriggered: {
                const doc = root.editableDocument(true)
                if (doc)
                    decorationOpener.showWatermark(doc)
            }
        }
        Action {
            objectName: "headerFooterAction"
            text: "页眉页脚..."
            enabled: root.fileSelected
            onTriggered: {
                // The document first asks about an earlier header or footer.
                const doc = root.editableDocument(true)
                if (doc)
                    decorationOpener.showHeaderFooter(doc)
            }
        }
    }

    // The watermark and header/footer windows, over this menu bar's window.
    property KyDecorationOpener decorationOpener: KyDecorationOpener {
        host: root
    }

    // --- 视图 ----------------------------------------------------------------------

    KyMenu {
        id: viewMenu
        objectName: "viewMenu"
        title: "视图"
        delegate: KyMenuItem {}
        onAboutToShow: root.refreshStates(true)

        Action {
            objectName: "toolbarAction"
            text: root.viewDoc && root.viewDoc.showToolBar ? "隐藏工具栏" : "显示工具栏"
            enabled: root.fileSelected
            onTriggered: {
                root.showToolbarClicked()
                const doc = root.requireDocument()
                if (doc)
                    doc.showToolBar = !doc.showToolBar
            }
        }
        Action {
            objectName: "sidebarAction"
            text: root.viewDoc && root.viewDoc.showEdgeBar ? "隐藏边栏" : "显示边栏"
            enabled: root.fileSelected
            onTriggered: {
                root.hideSidebarClicked()
                const doc = root.requireDocument()
                if (doc)
                    doc.showEdgeBar = !doc.showEdgeBar
            }
        }
        MenuSeparator {}
        Action {
            objectName: "thumbnailAction"
            text: "缩略图"
            checkable: true
            checked: !!root.viewDoc && root.viewDoc.showThumbnail
            enabled: root.fileSelected
            onTriggered: {
                root.thumbnailClicked()
                const doc = root.requireDocument()
                if (!doc)
                    return
                if (!doc.showLeftBar)
                    doc.showLeftBar = true
                doc.showThumbnail = !doc.showThumbnail
            }
        }
        Action {
            objectName: "outlineAction"
            text: "目录"
            checkable: true
            checked: !!root.viewDoc && root.viewDoc.showOutline
            enabled: root.fileSelected
            onTriggered: {
                root.outlineClicked()
                const doc = root.requireDocument()
                if (!doc)
                    return
                if (!doc.showLeftBar)
                    doc.showLeftBar = true
                doc.showOutline = !doc.showOutline
            }
        }
        MenuSeparator {}
        Action {
            objectName: "actualSizeAction"
            text: "实际大小"
            shortcut: "Ctrl+1"
            enabled: root.fileSelected
            onTriggered: {
                root.actualSizeClicked()
                root.requireDocument()?.setZoomType(0)
            }
        }
        Action {
            objectName: "zoomToWindowAction"
            text: "缩放至窗口大小"
            shortcut: "Ctrl+0"
            enabled: root.fileSelected
            onTriggered: {
                root.zoomToWindowClicked()
                root.requireDocument()?.setZoomType(1)
            }
        }
        Action {
            objectName: "zoomInAction"
            text: "放大"
            // The bottom bar of every tab holds this key.
            readonly property string shownShortcut: "Ctrl++"
            enabled: root.fileSelected
            onTriggered: {
                root.zoomInClicked()
                root.requireDocument()?.setZoomType(2)
            }
        }
        Action {
            objectName: "zoomOutAction"
            text: "缩小"
            // The bottom bar of every tab holds this key.
            readonly property string shownShortcut: "Ctrl+-"
            enabled: root.fileSelected
            onTriggered: {
                root.zoomOutClicked()
                root.requireDocument()?.setZoomType(3)
            }
        }
    }

    // --- 签名 ----------------------------------------------------------------------

    KyMenu {
        id: signMenu
        objectName: "signMenu"
        title: "签名"
        delegate: KyMenuItem {}
        onAboutToShow: root.refreshStates(true)
        Action {
            objectName: "signAddSignAction"
            text: "添加签名"
            enabled: root.fileSelected
            onTriggered: {
                if (root.editableDocument(false))
                    root.addSignClicked(root.getSelectFileIndex(), root.getSelectFilePath())
            }
        }
    }

    // --- 窗口 ----------------------------------------------------------------------

    KyMenu {
        id: screenMenu
        objectName: "windowMenu"
        title: "窗口"
        delegate: KyMenuItem {}
        onAboutToShow: root.refreshStates(true)

        // Items at once: the lists of screens and of open files insert theirs
        // among them.
        contentData: [
            Action {
                objectName: "newWindowAction"
                text: "新建窗口"
                enabled: root.fileSelected
                onTriggered: root.windowNewClicked(root.getSelectFileIndex(), root.getSelectFilePath())
            },
            MenuSeparator {},
            Instantiator {
                model: root.screenModel
                delegate: MenuItem {
                    required property string screenName
                    text: "移到\"" + screenName + "\""
                    onTriggered: root.screenClicked(screenName)
                }
                onObjectAdded: (index, object) => screenMenu.insertItem(2 + index, object)
                onObjectRemoved: (index, object) => screenMenu.removeItem(object)
            },
            Instantiator {
                model: root.menuFileModel
                delegate: MenuItem {
                    required property int index
                    required property int wsection
                    required property bool wselected
                    required property string wfilePath
                    required property string suffix
                    required property bool havePWD
                    readonly property bool current: wselected && wsection === root.getSection()
                    text: decodeURIComponent(wfilePath.substring(wfilePath.lastIndexOf("/") + 1))
                          + (havePWD ? " (已加密)" : "") + suffix
                    checkable: true
                    checked: current
                    enabled: !current && !!root.appWindow && root.appWindow.active
                    onTriggered: root.selectFileWithFilePath(wsection, index, wfilePath)
                }
                onObjectAdded: (index, object) => screenMenu.addItem(object)
                onObjectRemoved: (index, object) => screenMenu.removeItem(object)
            }
        ]
    }

    // --- 帮助 ----------------------------------------------------------------------

    KyMenu {
        id: helpMenu
        objectName: "helpMenu"
        title: "帮助"
        delegate: KyMenuItem {}
        Action {
            objectName: "contactAction"
            text: "联系客服..."
            onTriggered: {
                root.helpContactClicked()
                root.openUrl(KyAppSettings.contactPageUrl(), "未配置客服页面的地址")
            }
        }
        Action {
            objectName: "websiteAction"
            text: "Tolmar 官方网站"
            onTriggered: {
                root.helpWebsiteClicked()
                root.openUrl(KyAppSettings.websiteUrl(), "未配置官方网站的地址")
            }
        }
    }
}
