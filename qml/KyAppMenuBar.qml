import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The window's menu bar: the file and window menus that the main window
// answers. The full set of menus, the preferences and the about window come
// with the menu-bar views.
MenuBar {
    id: root
    property var appWindow
    property var screenModel
    property var menuFileModel

    signal aboutVarnelClicked()
    signal preferencesClicked()
    signal fileOpenClicked()
    signal fileCreateFromFileClicked()
    signal fileCreateFromClipboardClicked()
    signal fileCreateBlankClicked()
    signal fileSaveClicked(int index, string filePath)
    signal fileSaveAsClicked(int index, string filePath)
    signal fileRenameClicked(int index, string filePath)
    signal filePrintClicked(int index, string filePath)
    signal fileCloseClicked(int index, string filePath)
    signal editCutClicked()
    signal editCopyClicked()
    signal editPasteClicked()
    signal addSignClicked(int index, string filePath)
    signal windowNewClicked(int index, string filePath)
    signal screenClicked(string screenName)
    signal selectFileWithFilePath(int section, int index, string filePath)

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

    function getSelectFilePath() {
        const index = getSelectFileIndex()
        return index >= 0 ? tabModel().get(index).wfilePath : ""
    }

    function hasFileSelected() {
        return appWindow && appWindow.active && getSelectFileIndex() > -1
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

    // The page operations of the selected tab's document, null without one.
    function pageOperations() {
        menuPageOperations.document = selectedDocument()
        return menuPageOperations.live ? menuPageOperations : null
    }

    property KyPageOperations menuPageOperations: KyPageOperations {
        hostWindow: root.appWindow
        reportsFailures: false
    }

    function showPreferencesInfo() {
        const component = Qt.createComponent("KyPreferences.qml")
        if (component.status !== Component.Ready) {
            console.warn("prefWindow 组件加载失败: ", component.errorString())
            return
        }
        const window = component.createObject(root)
        if (window)
            window.show()
    }

    Menu {
        id: fileMenu
        delegate: KyMenuItem {}
        title: "文件"
        Action {
            text: "打开..."
            shortcut: "Ctrl+O"
            onTriggered: root.fileOpenClicked()
        }
        KyCreateMenu {
            onFromFileClicked: root.fileCreateFromFileClicked()
            onFromClipboardClicked: root.fileCreateFromClipboardClicked()
            onBlankClicked: root.fileCreateBlankClicked()
        }
        Action {
            text: "另存为..."
            shortcut: "Ctrl+Shift+S"
            enabled: root.getSelectFileIndex() > -1
            onTriggered: root.fileSaveAsClicked(root.getSelectFileIndex(), root.getSelectFilePath())
        }
        MenuSeparator {}
        Action {
            text: "重命名"
            enabled: root.getSelectFileIndex() > -1
            onTriggered: root.fileRenameClicked(root.getSelectFileIndex(), root.getSelectFilePath())
        }
        Action {
            objectName: "compressAction"
            text: "另存为缩小大小的PDF"
            enabled: root.getSelectFileIndex() > -1
            onTriggered: root.pageOperations()?.openCompress()
        }
        Action {
            text: "关闭文件"
            shortcut: "Ctrl+W"
            onTriggered: {
                const index = root.getSelectFileIndex()
                if (index > -1)
                    root.fileCloseClicked(index, root.getSelectFilePath())
            }
        }
    }

    Menu {
        id: editMenu
        objectName: "editMenu"
        title: "编辑"
        delegate: KyMenuItem {}
        Action {
            objectName: "cutAction"
            text: "剪切"
            shortcut: "Ctrl+X"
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
    }

    Menu {
        id: pageMenu
        objectName: "pageMenu"
        title: "页面"
        enabled: root.getSelectFileIndex() > -1
        Menu {
            title: "插入页面"
            Action { text: "从文件..."; onTriggered: root.pageOperations()?.openInsertFromFile() }
            Action { text: "空白页面"; onTriggered: root.pageOperations()?.openBlankPage() }
        }
        Action { text: "裁剪页面..."; onTriggered: root.pageOperations()?.openCrop(null) }
        Action { text: "旋转页面..."; onTriggered: root.pageOperations()?.openRotate() }
        Action { text: "逆时针旋转"; onTriggered: root.pageOperations()?.rotateCurrent(-90) }
        Action { text: "顺时针旋转"; onTriggered: root.pageOperations()?.rotateCurrent(90) }
        Action { text: "删除页面..."; onTriggered: root.pageOperations()?.openDelete() }
    }

    Menu {
        id: windowMenu
        objectName: "windowMenu"
        title: "窗口"
        delegate: KyMenuItem {}

        Action {
            text: "新建窗口"
            onTriggered: root.windowNewClicked(root.getSelectFileIndex(), root.getSelectFilePath())
        }
        MenuSeparator {}

        Instantiator {
            model: root.screenModel
            delegate: MenuItem {
                required property string screenName
                text: "移到\"" + screenName + "\""
                onTriggered: root.screenClicked(screenName)
            }
            onObjectAdded: (index, object) => windowMenu.insertItem(2 + index, object)
            onObjectRemoved: (index, object) => windowMenu.removeItem(object)
        }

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
                enabled: !current
                onTriggered: root.selectFileWithFilePath(wsection, index, wfilePath)
            }
            onObjectAdded: (index, object) => windowMenu.addItem(object)
            onObjectRemoved: (index, object) => windowMenu.removeItem(object)
        }
    }
}
