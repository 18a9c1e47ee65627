import QtQuick
import KyPdf 1.0
import "customComponents"
import "KyFileText.js" as FileText

// Making new documents in a window: from chosen files, from the clipboard and
// from nothing, and merging the files collected in the window's merge tab.
// Texts and pictures become PDF files in the transfer folder first; protected
// PDFs are unlocked one password dialog after the other. Results open as tabs
// of documents the program made, which are not entered in the recent files.
Item {
    id: root
    anchors.fill: parent

    // The window this works for, and its models and home page.
    property var window
    property var tabModel
    property var mergeModel
    property var homePage
    property QtObject docManager: KyMupdfManager

    // What each document made here is called and where it came from, by its
    // file text: {source, name}. Its save proposes `name` beside `source`.
    property var generated: ({})
    // The first chosen file of the creation running now, and the merge tabs'
    // plain names ("…的合并文件") by their targets.
    property string createSource: ""
    property var mergeNames: ({})

    // A merge runs from its start (its files' passwords being checked) until
    // its document has a tab: what waits for it (a close of the window) runs
    // then, and finds that tab.
    readonly property bool merging: mergeTimer.running || mergeStarted || mergeChecking
    property bool mergeStarted: false
    property bool mergeChecking: false
    // The target of the merge whose files are being checked.
    property string mergeCheckTarget: ""
    property var mergeWaiters: []

    function afterMerge(callback) {
        mergeWaiters.push(callback)
    }

    function mergeEnded() {
        mergeStarted = false
        const waiting = mergeWaiters
        mergeWaiters = []
        for (const callback of waiting)
            Qt.callLater(callback)
    }

    // The merge tab closed: a merge whose document is not yet shown is given
    // up, its file removed and its busy text gone; what waited for it goes on.
    function mergeTabClosed(filePath) {
        // Its files still being checked, the merge does not start.
        if (mergeChecking && FileText.canonical(mergeCheckTarget) === FileText.canonical(filePath)) {
            console.log("合并已取消：合并标签页已关闭")
            windowManager.hideLoading()
            return
        }
        if (!mergeTimer.running || FileText.canonical(mergeTimer.target) !== FileText.canonical(filePath))
            return
        console.log("合并已取消：合并标签页已关闭")
        mergeTimer.stop()
        windowManager.hideLoading()
        KyFileHelper.clearTempItems([mergeTimer.target])
        forgetInputs(mergeTimer.inputs)
        mergeTimer.target = ""
        mergeTimer.inputs = []
        mergeEnded()
    }

    function remember(target, source, name) {
        const known = generated
        known[FileText.canonical(target)] = { source: source || "", name: name }
        generated = known
        if (typeof docManager.rememberOrigin === "function")
            docManager.rememberOrigin(FileText.canonical(target), source || "", name)
    }

    // The path a save of this document proposes: beside the file it was made
    // from (the documents folder otherwise), under a plain name that is free.
    function savePathFor(filePath) {
        const entry = generated[FileText.canonical(filePath)]
        if (!entry)
            return KyFileHelper.generatedSavePath("", window.fileName(filePath))
        return KyFileHelper.generatedSavePath(entry.source, entry.name)
    }

    // A made document without edits saved as `chosen`: its file is copied
    // there, and the tab shows the saved file in its place.
    function keepGenerated(filePath, chosen) {
        if (!KyFileHelper.moveFile(filePath, chosen)) {
            messageBox.critical("提示", "保存文件失败")
            return false
        }
        const index = window.tabIndexOf(filePath)
        if (index >= 0)
            window.closeFile(index, tabModel.get(index).wfilePath)
        const known = generated
        delete known[FileText.canonical(filePath)]
        generated = known
        window.openFile(FileText.canonical(chosen), "", false, "")
        return true
    }

    // An item to make a document from: {text: ...} or {file: URL text}.
    function asItems(values) {
        const items = []
        for (const value of (values || [])) {
            if (value === undefined || value === null)
                continue
            if (typeof value === "string")
                items.push({ text: value })
            else if (value.file !== undefined || value.text !== undefined)
                items.push(value)
            else
                items.push({ file: FileText.canonical(value) })
        }
        return items
    }

    function mergeTabIndex() {
        for (let i = 0; i < tabModel.count; ++i) {
            if (tabModel.get(i).type === 2)
                return i
        }
        return -1
    }

    function isType(file, type) {
        return KyFileHelper.getFileType(file) === type
    }

    // The file dialog of the create menu and of the merge tab.
    function chooseFiles() {
        const files = KyFileHelper.getOpenFileNames("选择文件", "PDF 或图片文件 (*.pdf *.png *.jpg *.jpeg *.bmp *.heic)")
        if (files.length > 0)
            createSelectFiles(files.map(path => ({ file: FileText.canonical(path) })))
    }

    // Clipboard values are texts (strings) or files (URL values).
    function createFromClipboard() {
        createSelectFiles(KyFileHelper.getClipboardItems())
    }

    function createSelectFiles(values) {
        const items = asItems(values)
        const mergeIndex = mergeTabIndex()
        if (items.length === 0) {
            if (mergeIndex >= 0)
                window.updateSelection(mergeIndex + 1)
            return
        }
        if (items.length === 1) {
            if (mergeIndex >= 0) {
                window.updateSelection(mergeIndex + 1)
                handleSelectFiles(items, 0)
            } else if (items[0].file !== undefined && isType(items[0].file, KyFileHelper.Pdf)) {
                window.openSelectFiles([items[0].file])
            } else {
                handleSelectFiles(items, 1)
            }
            return
        }
        if (mergeIndex >= 0) {
            window.updateSelection(mergeIndex + 1)
        } else {
            const first = items[0].file !== undefined ? window.baseName(items[0].file) : "文本"
            // The random part keeps temporary files apart; the tab shows the plain name.
            const title = first + "的合并文件"
            const target = KyFileHelper.getTempMergeFilePath(title + KyUtil.getRandomString(6))
            const names = mergeNames
            names[FileText.canonical(target)] = first + "的合并文件.pdf"
            mergeNames = names
            tabModel.append({
                type: 2,
                wselected: false,
                wfilePath: target,
                wtitle: title,
                suffix: "",
                havePWD: false,
                loading: false
            })
            window.mergeTimer = mergeTimer
            mergeModel.clear()
            window.pwdDic = {}
            window.updateSelection(tabModel.count)
        }
        handleSelectFiles(items, 0)
    }

    // A text as a new PDF in the transfer folder; its URL, or "".
    function textDocument(text, name) {
        const target = KyFileHelper.getTempTransferFilePath(name)
        return docManager.textToPDF(text, target) === 0 ? target : ""
    }

    function pictureDocument(file) {
        const target = KyFileHelper.getTempTransferFilePath(window.baseName(file))
        return docManager.imgToPDF([file], target) === 0 ? target : ""
    }

    function fileTime(file) {
        return KyUtil.formatDate(KyFileHelper.getModifiedName(file).replace(" ", "T"))
    }

    // optType 0 adds the items to the merge list, 1 makes one new document of
    // them, 2 makes a blank document.
    function handleSelectFiles(values, optType) {
        const items = asItems(values)
        if (optType === 0) {
            for (const item of items) {
                if (item.text !== undefined) {
                    const target = textDocument(item.text, "文本")
                    if (target !== "")
                        mergeModel.append({ filePath: target, fileName: "文本", fileTime: "刚才",
                                            fileSize: KyUtil.formatBytes(KyUtil.utf8ByteLengthManual(item.text)) })
                    continue
                }
                let target = ""
                if (isType(item.file, KyFileHelper.Pdf))
                    target = FileText.canonical(item.file)
                else if (isType(item.file, KyFileHelper.Pic))
                    target = pictureDocument(item.file)
                if (target !== "")
                    mergeModel.append({ filePath: target, fileName: window.baseName(item.file),
                                        fileSize: KyUtil.formatBytes(KyFileHelper.getFileSize(item.file)),
                                        fileTime: fileTime(item.file) })
            }
        } else if (optType === 1) {
            if (items.length === 1 && items[0].file !== undefined && isType(items[0].file, KyFileHelper.Pdf)) {
                window.openSelectFiles([items[0].file])
                return
            }
            const paths = []
            for (const item of items) {
                let target = ""
                if (item.text !== undefined)
                    target = textDocument(item.text, "未标题")
                else if (isType(item.file, KyFileHelper.Pic))
                    target = pictureDocument(item.file)
                else if (isType(item.file, KyFileHelper.Pdf))
                    target = FileText.canonical(item.file)
                if (target !== "")
                    paths.push(target)
            }
            if (paths.length === 0) {
                messageBox.critical("提示", "创建文件失败")
                return
            }
            const last = items[items.length - 1]
            const name = last.text !== undefined ? "未标题" : window.baseName(last.file)
            createSource = items[0].file !== undefined ? items[0].file : ""
            window.pwdDic = {}
            getPwdFiles(paths)
            openNextPwdFile2(true, 1, paths, "", name)
        } else if (optType === 2) {
            const target = KyFileHelper.getTempTransferFilePath("未标题")
            if (docManager.emptyToPDF(target) === 0) {
                remember(target, "", "未标题.pdf")
                window.openFile(target, "", true, "未标题")
            }
            else
                messageBox.critical("提示", "创建文件失败")
        }
    }

    // Queues the files whose known password (or none) does not open them.
    function getPwdFiles(paths) {
        const queue = []
        const known = window.pwdDic
        for (const path of paths) {
            const pwd = known[path] || ""
            if (KyFileHelper.checkFileOpenPWD(path, pwd))
                known[path] = pwd
            else
                queue.push(path)
        }
        window.pwdDic = known
        window.pwdFiles = queue
    }

    // Asks for the next queued password, or runs the merge (type 0) or the
    // creation (type 1) once every file can be opened.
    function openNextPwdFile2(isFirstOpen, pwdDialogType, filePaths, tempFilePath, firstFileName) {
        if (!isFirstOpen)
            window.pwdFiles.shift()
        if (window.pwdFiles.length > 0) {
            pwdDialog2.flow = { type: pwdDialogType, paths: filePaths, target: tempFilePath,
                                name: firstFileName, file: window.pwdFiles[0] }
            Qt.callLater(showPasswordDialog)
            return
        }
        const pwds = filePaths.map(path => window.pwdDic[path] || "")
        if (pwdDialogType === 0) {
            // The merge tab closed while its passwords were asked for: nothing to merge into.
            if (mergeTabShows(tempFilePath))
                mergeFiles1(filePaths, pwds, tempFilePath)
        }
        else
            mergeFiles2(filePaths, pwds, firstFileName)
    }

    function showPasswordDialog() {
        pwdDialog2.csSubTitle = window.baseName(pwdDialog2.flow.file)
        pwdDialog2.open()
    }

    // Whether the merge tab with this target is still open.
    function mergeTabShows(tempFilePath) {
        const index = mergeTabIndex()
        return index >= 0 && FileText.canonical(tabModel.get(index).wfilePath) === FileText.canonical(tempFilePath)
    }

    // The merge tab's request: the listed files into its target. Their
    // passwords are checked beside the window (a large file takes a while to
    // read), and the merge starts from the answer, after the click that asked
    // for it: a merge waited for within the click would leave the pointer to
    // the clicked button until it ends, and the tabs, which would not see the
    // pointer come, would not show their close buttons.
    function mergeRequest(filePaths, tempFilePath) {
        if (merging)
            return
        mergeChecking = true
        mergeCheckTarget = tempFilePath
        windowManager.showLoading(window, "文件合并中...")
        const known = window.pwdDic
        KyFileHelper.checkFilesOpenPWDLater(filePaths, filePaths.map(path => known[path] || ""), (opens) => {
            mergeChecking = false
            mergeCheckTarget = ""
            // The merge tab closed meanwhile (its busy text went with it): nothing to merge into.
            if (!mergeTabShows(tempFilePath)) {
                mergeEnded()
                return
            }
            const found = window.pwdDic
            const queue = []
            filePaths.forEach((path, i) => {
                if (opens[i])
                    found[path] = found[path] || ""
                else
                    queue.push(path)
            })
            window.pwdDic = found
            window.pwdFiles = queue
            // The passwords are asked for first; the merge shows its busy text again then.
            if (queue.length > 0)
                windowManager.hideLoading()
            openNextPwdFile2(true, 0, filePaths, tempFilePath, "")
            // Passwords are asked for first: what waits for the merge goes on.
            if (!mergeStarted && !mergeTimer.running)
                mergeEnded()
        })
    }

    // Removes the generated inputs of a merge that no tab shows.
    function forgetInputs(paths) {
        const unused = paths.filter(path => !docManager.getDocWithFileUrl(path))
        KyFileHelper.clearTempItems(unused)
    }

    function mergeFiles1(filePaths, pwds, tempFilePath) {
        windowManager.showLoading(window, "文件合并中...")
        mergeStarted = true
        const result = docManager.mergeDocuments(filePaths, pwds, KyFileHelper.getLocalPath(tempFilePath))
        if (result === 0) {
            mergeTimer.target = tempFilePath
            mergeTimer.inputs = filePaths
            mergeTimer.restart()
            return
        }
        windowManager.hideLoading()
        mergeEnded()
        console.warn("合并失败，错误码：", result)
        messageBox.critical("提示", "合并文件失败")
    }

    function mergeFiles2(filePaths, pwds, firstFileName) {
        const title = firstFileName + ".pdf"
        // A picture's document is proposed as the PDF of that picture.
        const source = createSource
        const name = source !== "" && isType(source, KyFileHelper.Pic) && filePaths.length === 1
                ? KyFileHelper.getFileName(KyFileHelper.getPdfFilePath(source)) : title
        if (filePaths.length === 1) {
            if (filePaths[0] !== FileText.canonical(source))
                remember(filePaths[0], source, name)
            window.openFile(filePaths[0], pwds[0], true, title)
            return
        }
        const target = KyFileHelper.getTempMergeFilePath(window.baseName(filePaths[0]) + KyUtil.getRandomString(6))
        const result = docManager.mergeDocuments(filePaths, pwds, KyFileHelper.getLocalPath(target))
        if (result !== 0) {
            console.warn("合并失败，错误码：", result)
            messageBox.critical("提示", "创建文件失败")
            return
        }
        console.log("合并成功！")
        remember(target, source, name)
        window.openFile(target, "", true, title)
        forgetInputs(filePaths)
    }

    // The merge tab stays a moment after a merge, then gives way to the result.
    Timer {
        id: mergeTimer
        objectName: "mergeTimer"
        property string target: ""
        property var inputs: []
        interval: 1000
        repeat: false
        onTriggered: {
            console.log("合并成功！")
            windowManager.hideLoading()
            const index = root.mergeTabIndex()
            if (index >= 0)
                root.window.closeFile(index, root.tabModel.get(index).wfilePath)
            const key = FileText.canonical(target)
            root.remember(target, inputs.length > 0 ? inputs[0] : "",
                          root.mergeNames[key] || root.window.fileName(target))
            // The tab and the window show the name the save will propose.
            root.window.openFile(target, "", true, root.window.fileName(root.savePathFor(target)))
            root.forgetInputs(inputs)
            if (root.homePage) {
                root.homePage.currentIndex = 0
                root.homePage.tabIndex = 0
            }
            root.mergeEnded()
        }
    }

    KyInputDialog {
        id: pwdDialog2
        objectName: "createPwdDialog"
        // The flow waiting for this password: type, paths, target, name, file.
        property var flow: null
        csTitle: "请输入文件密码"
        csPlaceholderText: "请输入密码"
        isPassword: true
        onConfirmBtnClicked: (text) => {
            const flow = pwdDialog2.flow
            if (text === "") {
                messageBox.warning("提示", "请输入密码")
                Qt.callLater(root.showPasswordDialog)
                return
            }
            if (!KyFileHelper.checkFileOpenPWD(flow.file, text)) {
                messageBox.critical("提示", "密码校验失败")
                Qt.callLater(root.showPasswordDialog)
                return
            }
            const known = root.window.pwdDic
            known[flow.file] = text
            root.window.pwdDic = known
            pwdDialog2.flow = null
            root.openNextPwdFile2(false, flow.type, flow.paths, flow.target, flow.name)
        }
        onCancelBtnClicked: {
            const flow = pwdDialog2.flow
            pwdDialog2.flow = null
            root.window.pwdFiles = []
            if (!flow)
                return
            // The documents made for a cancelled creation go; a merge tab keeps its list.
            if (flow.type === 1)
                root.forgetInputs(flow.paths)
            messageBox.critical("提示", flow.type === 0 ? "合并文件失败" : "创建文件失败")
        }
    }
}
