import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"
import "KyFileText.js" as FileText

// One application window: the home page and a tab per open document. It opens
// files from every way in (command line, file dialog, drop, other windows, the
// system), asks for open passwords one file after another and closes tabs and
// windows with the save question.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    width: 1420
    height: 1000
    minimumWidth: 400
    minimumHeight: 400
    visible: true
    title: "主页"
    color: KyTheme.white

    // The registry of documents. Tests hand in a stand-in as an initial property.
    property QtObject docManager: KyMupdfManager

    // Files still waiting for their open password, oldest first; the first is
    // the one being asked for.
    property var pwdFiles: []
    // The files this window is opening, by file text: what each open was asked
    // with ({filePWD, isTemp, wtitle}). Each has a tab in its loading state
    // until its document answers (openFinished).
    property var opening: ({})
    // Opens asked for beyond the few a turn of the event loop starts, oldest
    // first ([filePath, filePWD, isTemp, wtitle, file text, page shown when
    // asked]): twenty files named at once get their tabs over a few turns, and
    // the user's input is handled in between.
    property var queuedOpens: []
    property int opensThisTurn: 0
    readonly property int opensPerTurn: 2
    // The page the last open selected: a waiting open selects its own tab
    // only while the user has not gone elsewhere since it was asked for.
    property int openSelectedPage: -1
    // Open passwords accepted per file text (the merge and create flows read it).
    property var pwdDic: ({})
    // The delay timer of the merge tab, set when that tab is made.
    property var mergeTimer: null
    // The page shown: 0 the home page, i + 1 tab i.
    property int currentPage: 0
    // Whether the home page was wanted: set once the files the program was
    // started with are open, or when the home page is selected.
    property bool homeWanted: false
    function wantHomeIfShown() {
        if (currentPage === 0)
            homeWanted = true
    }
    // The type of the selected tab, -1 for the home page.
    property int selectedType: -1
    // The folder the file dialog showed last, when the file services keep none.
    // This window's update dialog, made on the first offer.
    property var updateDialog: null

    // Calls service.name(args) when the service offers it, else gives fallback.
    function callService(service, name, args, fallback) {
        if (service && typeof service[name] === "function")
            return service[name].apply(service, args)
        return fallback
    }

    function fileName(filePath) {
        return callService(KyFileHelper, "getFileName", [filePath], FileText.fileName(filePath))
    }

    function baseName(filePath) {
        return callService(KyFileHelper, "getBaseName", [filePath], FileText.baseName(filePath))
    }

    // The title a tab shows for an entry.
    function tabTitle(entry) {
        if (entry.type === 2)
            return entry.wtitle
        return entry.wtitle + (entry.havePWD ? " (已加密)" : "") + entry.suffix
    }

    // The document tab of a file text, -1 when it has none here.
    function tabIndexOf(filePath) {
        const wanted = FileText.canonical(filePath)
        for (let i = 0; i < tabModel.count; ++i) {
            const entry = tabModel.get(i)
            if (entry.type === 0 && entry.wfilePath === wanted)
                return i
        }
        return -1
    }

    // --- Selection and the shared tab lists ---------------------------------

    function updateSelection(index) {
        KyAppSettings.windowTabClick()
        selectedType = -1
        for (let i = 0; i < tabModel.count; ++i) {
            const selected = i === index - 1
            tabModel.setProperty(i, "wselected", selected)
            if (selected)
                selectedType = tabModel.get(i).type
        }
        updateListModels()
        if (index <= 0 || index > tabModel.count) {
            mainWindow.title = "主页"
            currentPage = 0
            return
        }
        mainWindow.title = tabTitle(tabModel.get(index - 1))
        currentPage = index
    }

    function updateCurrentSelection() {
        updateSelection(currentPage)
    }

    // Selects the next tab (step 1) or the previous one (step -1), the home
    // page included, going round at the ends.
    function selectNeighbourTab(step) {
        const count = tabModel.count + 1
        updateSelection(((currentPage + step) % count + count) % count)
    }

    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        onActivated: mainWindow.selectNeighbourTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab", "Ctrl+PgUp"]
        onActivated: mainWindow.selectNeighbourTab(-1)
    }

    // Quits the program: the other windows close first, each asking about its
    // own documents, then this one, which asks about the rest. A window that
    // stays open (its question cancelled, or its close waiting for a long
    // action to end) ends the quit there.
    function quitProgram() {
        for (const window of windowManager.getWindows()) {
            if (window === mainWindow || !window.visible)
                continue
            window.close()
            if (window.visible)
                return
        }
        mainWindow.close()
    }
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        // Taken during a long action's wait too: the close waits for its end.
        readonly property bool closesWhileBusy: true
        onActivated: Qt.callLater(mainWindow.quitProgram)
    }
    // A Ctrl+Q pressed in a box or dialog, carried out once it is answered,
    // by the first window shown alone.
    Connections {
        target: KyCloseGuard
        function onQuitAsked() {
            const shown = windowManager.getWindows().filter(window => window.visible)
            if (shown.length > 0 && shown[0] === mainWindow)
                mainWindow.quitProgram()
        }
    }

    // The selected tab always lies within the tab bar.
    onCurrentPageChanged: {
        if (currentPage === 0)
            homeWanted = true
        Qt.callLater(showCurrentTab)
    }
    function showCurrentTab() {
        if (currentPage > 0 && currentPage <= tabList.count)
            tabList.positionViewAtIndex(currentPage - 1, ListView.Contain)
    }

    // Suffixes ":n" for files open more than once across all windows, and the
    // window menu's list of every document tab.
    function updateListModels() {
        const listed = []
        const models = windowManager ? windowManager.getAllTabModels() : [tabModel]
        const counts = {}
        for (const model of models) {
            for (let i = 0; i < model.count; ++i) {
                const entry = model.get(i)
                if (entry.type !== 2)
                    counts[entry.wfilePath] = (counts[entry.wfilePath] || 0) + 1
            }
        }
        const seen = {}
        for (let w = 0; w < models.length; ++w) {
            const model = models[w]
            for (let i = 0; i < model.count; ++i) {
                const entry = model.get(i)
                let suffix = ""
                if (entry.type !== 2 && counts[entry.wfilePath] > 1) {
                    seen[entry.wfilePath] = (seen[entry.wfilePath] || 0) + 1
                    suffix = ":" + seen[entry.wfilePath]
                }
                if (entry.suffix !== suffix)
                    model.setProperty(i, "suffix", suffix)
                if (entry.type === 2)
                    continue
                listed.push({
                    wsection: w,
                    wselected: entry.wselected,
                    wfilePath: entry.wfilePath,
                    suffix: suffix,
                    havePWD: entry.havePWD
                })
            }
        }
        // The list changes in place: the window menu keeps the items it made
        // and makes only new ones, which keeps opening many files at once
        // from making every item again for every file.
        for (let i = 0; i < listed.length; ++i) {
            if (i >= menuFileModel.count) {
                menuFileModel.append(listed[i])
                continue
            }
            const shown = menuFileModel.get(i)
            for (const role in listed[i]) {
                if (shown[role] !== listed[i][role])
                    menuFileModel.setProperty(i, role, listed[i][role])
            }
        }
        if (menuFileModel.count > listed.length)
            menuFileModel.remove(listed.length, menuFileModel.count - listed.length)
        if (currentPage > 0 && currentPage <= tabModel.count)
            mainWindow.title = tabTitle(tabModel.get(currentPage - 1))
    }

    function refreshHome() {
        if (homeLoader.item)
            homeLoader.item.updateFiles()
    }

    function refreshScreens() {
        screenModel.clear()
        if (!screenManager)
            return
        const screens = screenManager.getScreens(mainWindow)
        for (const screen of screens)
            screenModel.append({ screenName: screen.screenName, geometry: screen.geometry })
    }

    // New documents and the merge tab (KyCreateFlows).
    function createSelectFiles(items) {
        createFlows.createSelectFiles(items)
    }
    function handleSelectFiles(items, optType) {
        createFlows.handleSelectFiles(items, optType)
    }
    // Saving a document made here: where it is proposed, and keeping it as a file.
    function generatedSavePath(filePath) {
        return createFlows.savePathFor(filePath)
    }
    function keepGenerated(filePath, chosen) {
        return createFlows.keepGenerated(filePath, chosen)
    }

    // --- Opening --------------------------------------------------------------

    // Opens a list of file texts here; files already shown here are selected.
    // Each file is read in the background: its tab shows at once, and files
    // that need an open password are asked for as their answers come in.
    function preOpenFile(filePaths) {
        const given = []
        for (const path of (filePaths || [])) {
            const text = FileText.canonical(path)
            if (text !== "")
                given.push(text)
        }
        const open = []
        const others = []
        for (const path of given) {
            if (tabIndexOf(path) >= 0)
                open.push(path)
            else if (!openQueued(path))
                others.push(path)
        }
        if (others.length === 0) {
            updateSelection(open.length > 0 ? tabIndexOf(open[0]) + 1 : 0)
        } else {
            for (const path of others)
                openFile(path, "", false, "")
        }
    }

    function openFile(filePath, filePWD, isTemp, wtitle) {
        if (opensThisTurn === 0)
            Qt.callLater(nextOpenTurn)
        if (opensThisTurn >= opensPerTurn || queuedOpens.length > 0) {
            queuedOpens.push([filePath, filePWD, isTemp, wtitle, FileText.canonical(filePath), currentPage])
            return
        }
        ++opensThisTurn
        startOpen(filePath, filePWD, isTemp, wtitle, true)
    }

    // A new turn of the event loop: the next few queued opens start.
    function nextOpenTurn() {
        opensThisTurn = 0
        if (queuedOpens.length === 0)
            return
        Qt.callLater(nextOpenTurn)
        while (queuedOpens.length > 0 && opensThisTurn < opensPerTurn) {
            ++opensThisTurn
            const open = queuedOpens.shift()
            startOpen(open[0], open[1], open[2], open[3], currentPage === open[5] || currentPage === openSelectedPage)
        }
    }

    // Whether the file waits for its turn to open here.
    function openQueued(filePath) {
        const wanted = FileText.canonical(filePath)
        return queuedOpens.some(open => open[4] === wanted)
    }

    function startOpen(filePath, filePWD, isTemp, wtitle, select) {
        console.debug("打开文件:", filePath)
        const hasPassword = filePWD !== undefined && filePWD !== ""
        const doc = docManager.addDocument(filePath)
        if (!doc) {
            messageBox.critical("提示", "非本地文件或文件损坏")
            if (hasPassword)
                openNextPwdFile()
            return
        }
        const text = FileText.canonical(filePath)
        const title = isTemp ? wtitle : fileName(filePath)
        // The tab shows at once; its reader comes when the document answers.
        let index = loadingTabIndexOf(text)
        if (index < 0) {
            tabModel.append({
                type: 0,
                wselected: false,
                wfilePath: text,
                wtitle: title,
                suffix: "",
                havePWD: false,
                loading: true
            })
            index = tabModel.count - 1
        }
        opening[text] = { filePWD: hasPassword ? filePWD : "", isTemp: !!isTemp, wtitle: title }
        if (select) {
            updateSelection(index + 1)
            openSelectedPage = index + 1
        } else {
            updateCurrentSelection()
        }
        // A document another window has open is shown here as it is there,
        // unsaved edits and all: reading the file again would put the file's
        // state under those edits (and ask again for a password given there).
        if (doc.isOpened) {
            openFinished(text, 1)
            return
        }
        doc.openDocumentLater(filePath, hasPassword ? filePWD : "")
    }

    // The tab of a file still being opened here, -1 when there is none.
    function loadingTabIndexOf(filePath) {
        const wanted = FileText.canonical(filePath)
        for (let i = 0; i < tabModel.count; ++i) {
            const entry = tabModel.get(i)
            if (entry.type === 0 && entry.loading && entry.wfilePath === wanted)
                return i
        }
        return -1
    }

    // A document answered an open (openDocumentLater): its loading tab gets
    // its reader, or goes when the file needs a password or cannot be opened.
    function openFinished(fileUrl, res) {
        const text = FileText.canonical(String(fileUrl))
        const asked = opening[text]
        if (!asked)
            return
        delete opening[text]
        console.debug("文件打开结果:", res)
        const index = loadingTabIndexOf(text)
        if (index < 0)
            return
        const hasPassword = asked.filePWD !== ""
        if (res <= 0)
            dropLoadingTab(index)
        if (res === 0) {
            if (!hasPassword) {
                askPassword(text)
            } else {
                messageBox.critical("提示", "密码校验失败")
                Qt.callLater(showPasswordDialog, text)
            }
            return
        }
        const doc = docManager.getDocWithFileUrl(text)
        if (res < 0) {
            const refusal = doc ? doc.openRefusal() : ""
            messageBox.critical("提示", refusal === "不是 PDF 文件" ? refusal : "非本地文件或文件损坏")
            if (hasPassword)
                openNextPwdFile()
            return
        }
        tabModel.setProperty(index, "havePWD", !!doc && !!(doc.haveOpenPWD || doc.haveEditPWD))
        tabModel.setProperty(index, "loading", false)
        if (hasPassword)
            pwdDic[text] = asked.filePWD
        updateCurrentSelection()
        if (!asked.isTemp) {
            // Opening a recorded file again moves it to the top of the recent
            // list and remembers the password it was opened with.
            callService(KyFileStorageManager, "saveFileRecord", [text, asked.filePWD, "", false, false, ""], false)
            homeRefresh.restart()
        }
        windowManager.windowDidOpenOrCloseFile()
        if (hasPassword)
            openNextPwdFile()
    }

    // Removes a tab whose file did not open; the tab shown stays shown, or the
    // last one is shown when it was this one.
    function dropLoadingTab(index) {
        const shown = currentPage === index + 1
        tabModel.remove(index)
        if (shown)
            updateSelection(tabModel.count)
        else
            updateSelection(currentPage > index + 1 ? currentPage - 1 : currentPage)
    }

    // Queues a file for its open password; the first one queued is asked for
    // at once, the others as the ones before them are answered.
    function askPassword(filePath) {
        if (pwdFiles.indexOf(filePath) >= 0)
            return
        pwdFiles.push(filePath)
        if (pwdFiles.length === 1)
            Qt.callLater(showPasswordDialog, filePath)
    }

    function showPasswordDialog(filePath) {
        pwdDialog.data = filePath
        pwdDialog.csSubTitle = baseName(filePath)
        pwdDialog.open()
    }

    // Drops the file just handled from the queue and asks for the next one.
    function openNextPwdFile() {
        pwdFiles.shift()
        if (pwdFiles.length > 0)
            Qt.callLater(showPasswordDialog, pwdFiles[0])
    }

    // Files chosen in the file dialog or on the home page; ones that are gone
    // are reported once and forgotten.
    function openSelectFiles(filePaths) {
        const present = []
        const missing = []
        for (const path of filePaths) {
            const text = FileText.canonical(path)
            const exists = callService(KyFileHelper, "pathExists", [text], true)
            if (exists)
                present.push(text)
            else
                missing.push(text)
        }
        if (missing.length === 0) {
            preOpenFile(present)
            return
        }
        messageBox.information("", "您尝试打开的文件已不再可用，无法打开。")
        callService(KyFileStorageManager, "deleteFileRecord", [missing], false)
        callService(KyFileHelper, "removeThumbnailsForFiles", [missing], undefined)
        preOpenFile(present)
        refreshHome()
    }

    // --- Closing -------------------------------------------------------------

    function closeFile(index, filePath) {
        if (!filePath)
            return
        // A box, a dialog or the wait of a long action runs with its caller,
        // a view of this tab perhaps, still on the stack: the tab closes once
        // that caller is done.
        if (KyCloseGuard.holding) {
            deferClose(filePath)
            return
        }
        const entry = tabModel.get(index)
        const isDocument = !!entry && entry.type === 0
        // The merge tab takes its merge with it.
        if (entry && entry.type === 2)
            createFlows.mergeTabClosed(entry.wfilePath)
        // Another window shows the document too: only this view of it
        // closes, and the document stays open there with its edits and its
        // work; the question comes when its last view closes.
        if (isDocument && callService(docManager, "shownInOtherWindow", [filePath, mainWindow], false)) {
            if (entry.loading)
                delete opening[entry.wfilePath]
            closeIndex(index)
            return
        }
        // Pages being stamped (a watermark, a header/footer) are finished
        // first; the question about the document's changes then counts them.
        // A compressed copy of a changed document is written first, and its
        // box shown, before the question about the changes.
        const working = isDocument ? workingDocument(filePath) : null
        if (working) {
            closeAfterWork(working, filePath)
            return
        }
        // A file still being read is given up with its tab (closeDocument).
        if (isDocument && entry.loading)
            delete opening[entry.wfilePath]
        if (isDocument && docManager.docHaveUnsavedData(filePath)) {
            const answer = messageBox.showSaveDiscardCancelDialog("文档已修改, 是否保存？", "")
            actionAfterDialogClick(0, index, filePath, answer)
            return
        }
        closeIndex(index)
        if (isDocument)
            docManager.closeDocument(filePath)
    }

    // Files whose tabs close once the nested loops running now have ended.
    property var closesWaiting: ({})

    function deferClose(filePath) {
        const key = FileText.canonical(filePath)
        if (closesWaiting[key])
            return
        // The tab's file may change meanwhile (a signing saved as another
        // file): the close follows it (followWaitingClose).
        const waiting = { path: key }
        closesWaiting[key] = waiting
        KyCloseGuard.afterLoops(() => {
            delete closesWaiting[waiting.path]
            for (let i = 0; i < tabModel.count; ++i) {
                if (FileText.canonical(tabModel.get(i).wfilePath) === waiting.path) {
                    closeFile(i, tabModel.get(i).wfilePath)
                    return
                }
            }
        })
    }

    // A tab whose file was renamed keeps the close waiting for it.
    function followWaitingClose(oldPath, newPath) {
        const oldKey = FileText.canonical(oldPath)
        const waiting = closesWaiting[oldKey]
        if (typeof waiting !== "object")
            return
        delete closesWaiting[oldKey]
        waiting.path = FileText.canonical(newPath)
        closesWaiting[waiting.path] = waiting
    }

    // Whether the document's pages are being stamped, or a watermark or
    // header/footer window is changing them (a header/footer being replaced
    // is cleared from the pages before its window opens): a close waits for
    // the window to be done and for its stamping.
    function stamping(doc) {
        return doc.decorating === true
                || (typeof doc.decorationEditOpen === "function" && doc.decorationEditOpen())
    }

    // The document of the file when its pages are being stamped, else null.
    function stampingDocument(filePath) {
        const doc = callService(docManager, "getDocWithFileUrl", [filePath], null)
        return !!doc && stamping(doc) ? doc : null
    }

    // The document of the file when a close of its tab waits for its work:
    // its pages being stamped, or a compressed copy of it being written while
    // it has changes the close asks about; else null.
    function workingDocument(filePath) {
        const doc = callService(docManager, "getDocWithFileUrl", [filePath], null)
        if (!doc)
            return null
        if (stamping(doc))
            return doc
        return doc.compressing === true && docManager.docHaveUnsavedData(filePath) ? doc : null
    }

    // Calls `then` from the event loop once the document's stamping and
    // compressed copy are done and the boxes they queued have been answered;
    // never when the document goes first.
    function afterWork(doc, then) {
        const over = () => {
            if (stamping(doc) || doc.compressing === true)
                return
            doc.decoratingChanged.disconnect(over)
            doc.compressingChanged.disconnect(over)
            if (doc.decorationEditChanged)
                doc.decorationEditChanged.disconnect(over)
            KyCloseGuard.afterLoops(then)
        }
        doc.decoratingChanged.connect(over)
        doc.compressingChanged.connect(over)
        if (doc.decorationEditChanged)
            doc.decorationEditChanged.connect(over)
    }

    function closeAfterWork(doc, filePath) {
        const key = FileText.canonical(filePath)
        if (closesWaiting[key])
            return
        closesWaiting[key] = true
        afterWork(doc, () => {
            delete closesWaiting[key]
            for (let i = 0; i < tabModel.count; ++i) {
                if (FileText.canonical(tabModel.get(i).wfilePath) === key) {
                    closeFile(i, tabModel.get(i).wfilePath)
                    return
                }
            }
        })
    }

    // The first document of this window whose pages are being stamped, or null.
    function firstStampingDocument() {
        for (let i = 0; i < tabModel.count; ++i) {
            const doc = tabModel.get(i).type === 0 ? stampingDocument(tabModel.get(i).wfilePath) : null
            if (doc)
                return doc
        }
        return null
    }

    // Acts on the save question's answer (0 save, 1 discard, 2 cancel) for
    // closing (dialogType 0) or printing (dialogType 1).
    function actionAfterDialogClick(dialogType, idx, filePath, clickType) {
        if (clickType === 0) {
            if (docManager.saveDoc(filePath) < 0)
                return
            if (dialogType === 0) {
                // A save as (the file another program's, or a document the
                // program made) moved the tab to its new file.
                const saved = tabModel.get(idx) ? tabModel.get(idx).wfilePath : filePath
                closeIndex(idx)
                docManager.closeDocument(saved)
            } else {
                callService(KyFileHelper, "printPDF", [filePath], undefined)
            }
        } else if (clickType === 1) {
            if (dialogType === 0) {
                closeIndex(idx)
                docManager.closeDocument(filePath)
            } else {
                callService(KyFileHelper, "printPDF", [filePath], undefined)
            }
        }
    }

    function closeIndex(index) {
        if (index < 0 || index >= tabModel.count)
            return
        tabModel.remove(index)
        updateSelection(tabModel.count)
        windowManager.windowDidOpenOrCloseFile()
        if (tabModel.count > 0)
            return
        refreshHome()
        if (windowManager.getWindowIndex(mainWindow) > 0)
            Qt.callLater(mainWindow.close)
    }

    // Prints the file on disk; a changed document, or one the program made and
    // never saved, is offered for saving first.
    function printFile(index, filePath) {
        const doc = callService(docManager, "getDocWithFileUrl", [filePath], null)
        const generated = !!doc && typeof doc.isFileCreatFromClipBoard === "function" && doc.isFileCreatFromClipBoard()
        if (generated || docManager.docHaveUnsavedData(filePath)) {
            const answer = messageBox.showSaveDiscardCancelDialog("文档已修改, 是否保存？", "")
            actionAfterDialogClick(1, index, filePath, answer)
            return
        }
        callService(KyFileHelper, "printPDF", [filePath], undefined)
    }

    // A close of the window waits for what runs now: the nested loops of
    // boxes and long actions, a merge, whose document the quit question then
    // counts, the stamping of a document's pages, whose changes it counts,
    // and compressed copies being written, whose boxes say how they went
    // before the quit question comes.
    property bool closeWaiting: false
    property var closeAfterCopies: null
    readonly property string copiesBusyText: "正在保存缩小大小的副本，完成后关闭..."

    function closeWhenDone() {
        if (closeWaiting)
            return
        closeWaiting = true
        const retry = () => {
            closeWaiting = false
            mainWindow.close()
        }
        const stamped = firstStampingDocument()
        if (createFlows.merging) {
            createFlows.afterMerge(retry)
        } else if (stamped) {
            afterWork(stamped, retry)
        } else if (docManager.compressing === true) {
            closeAfterCopies = retry
            windowManager.showLoading(mainWindow, copiesBusyText)
        } else {
            KyCloseGuard.afterLoops(retry)
        }
    }

    // The copies are written: their boxes were queued first, the close follows them.
    function copiesWritten() {
        if (!closeAfterCopies || docManager.compressing === true)
            return
        const retry = closeAfterCopies
        closeAfterCopies = null
        windowManager.hideLoading()
        KyCloseGuard.afterLoops(retry)
    }

    onClosing: (close) => {
        console.debug("onClosing")
        if (KyCloseGuard.holding || createFlows.merging || firstStampingDocument()
                || docManager.compressing === true) {
            close.accepted = false
            closeWhenDone()
            return
        }
        // The last window's close asks about every document; closing one of
        // several asks only about those that close with it.
        if (!docManager.checkWindowClose(mainWindow)) {
            close.accepted = false
            return
        }
        // Files still waiting for their turn are not opened any more; those
        // being read are given up as their documents close.
        queuedOpens = []
        const paths = []
        for (let i = 0; i < tabModel.count; ++i) {
            if (tabModel.get(i).type === 0)
                paths.push(tabModel.get(i).wfilePath)
        }
        tabModel.clear()
        updateSelection(0)
        windowManager.windowDidOpenOrCloseFile()
        windowManager.deleteWindow(mainWindow)
        for (const path of paths)
            docManager.closeDocument(path)
    }

    // --- Models ----------------------------------------------------------------

    ListModel {
        id: tabModel
        objectName: "tabModel"
    }
    // The home page's list is read again once after files that open one after
    // the other, not once for each.
    Timer {
        id: homeRefresh
        interval: 250
        onTriggered: mainWindow.refreshHome()
    }
    ListModel {
        id: screenModel
        objectName: "screenModel"
    }
    ListModel {
        id: menuFileModel
        objectName: "menuFileModel"
    }
    ListModel {
        id: fileMergeModel
        objectName: "fileMergeModel"
    }

    // --- Connections -----------------------------------------------------------

    // A file announced by the command line or the system opens in one window:
    // the active one, else the first.
    Connections {
        target: mainWindow.docManager
        ignoreUnknownSignals: true
        function onFileOpened(filePath) {
            const active = windowManager.getActiveWindow()
            const mine = windowManager.getWindowIndex(mainWindow)
            const target = active && windowManager.getWindowIndex(active) >= 0
                    ? windowManager.getWindowIndex(active) : 0
            if (mine === target)
                mainWindow.preOpenFile([String(filePath)])
        }
        function onOpenFinished(fileUrl, result) {
            mainWindow.openFinished(fileUrl, result)
        }
        function onCompressingChanged() {
            mainWindow.copiesWritten()
        }
    }

    Connections {
        target: windowManager
        function onWindowBecomeActive(window, filePath) {
            if (window === mainWindow)
                mainWindow.preOpenFile([filePath])
            else
                mainWindow.updateCurrentSelection()
        }
        function onWindowDidOpenOrCloseFile() {
            mainWindow.updateCurrentSelection()
        }
    }

    Connections {
        target: KyFileStorageManager
        ignoreUnknownSignals: true
        function onRenameFile(filePath, newFilePath) {
            mainWindow.refreshHome()
            const index = mainWindow.tabIndexOf(filePath)
            if (index < 0)
                return
            const newText = FileText.canonical(newFilePath)
            mainWindow.followWaitingClose(tabModel.get(index).wfilePath, newText)
            mainWindow.docManager.updateDocument(tabModel.get(index).wfilePath, newText)
            tabModel.setProperty(index, "wfilePath", newText)
            tabModel.setProperty(index, "wtitle", mainWindow.fileName(newText))
            mainWindow.updateSelection(index + 1)
        }
    }

    Connections {
        target: KyUpdateManager
        ignoreUnknownSignals: true
        function onUpdateReady(version, filePath) {
            // One update dialog per window, opened again for a later offer.
            if (!mainWindow.updateDialog) {
                const component = Qt.createComponent("KyUpdateDialog.qml")
                if (component.status !== Component.Ready) {
                    console.warn("更新对话框不可用:", component.errorString())
                    return
                }
                mainWindow.updateDialog = component.createObject(mainWindow.contentItem)
            }
            mainWindow.updateDialog.version = version
            mainWindow.updateDialog.filePath = filePath
            mainWindow.updateDialog.open()
        }
        function onUpdateCheckFinished() {
            console.debug("更新检查完成，无需更新")
        }
    }

    onScreenChanged: refreshScreens()

    Component.onCompleted: {
        // The preferred size, where the screen has room for it.
        if (screenManager)
            screenManager.fitToScreen(mainWindow)
        refreshScreens()
        updateListModels()
        KyUpdateManager.checkForUpdates()
        // Start-up opens its files right after the window is made.
        Qt.callLater(mainWindow.wantHomeIfShown)
    }

    // --- Menu bar ---------------------------------------------------------------

    menuBar: KyAppMenuBar {
        id: appMenuBar
        appWindow: mainWindow
        screenModel: screenModel
        menuFileModel: menuFileModel

        onFileOpenClicked: {
            // The dialog starts in the folder of the last file chosen and remembers it.
            const files = KyFileHelper.getOpenFileNames("选择文件", "PDF 文件 (*.pdf)")
            if (files.length > 0)
                mainWindow.openSelectFiles(files)
        }
        onFileSaveClicked: (index, filePath) => {
            if (tabModel.get(index) && tabModel.get(index).type === 0)
                mainWindow.docManager.saveDoc(filePath)
        }
        onFileRenameClicked: (index, filePath) => {
            renameDialog.data = filePath
            renameDialog.csText = mainWindow.baseName(filePath)
            renameDialog.open()
        }
        onFileCreateFromFileClicked: createFlows.chooseFiles()
        onFileCreateFromClipboardClicked: createFlows.createFromClipboard()
        onFileCreateBlankClicked: createFlows.handleSelectFiles([], 2)
        onFileCloseClicked: (index, filePath) => mainWindow.closeFile(index, filePath)
        onFilePrintClicked: (index, filePath) => mainWindow.printFile(index, filePath)
        onWindowNewClicked: (index, filePath) => windowManager.createNewWindow(filePath)
        onScreenClicked: (screenName) => screenManager.moveToScreen(mainWindow, screenName)
        onSelectFileWithFilePath: (section, index, filePath) => {
            if (section === windowManager.getWindowIndex(mainWindow))
                mainWindow.preOpenFile([filePath])
            else
                windowManager.switchToWindow(section, filePath)
        }
        onFileProtectClicked: (index, filePath) => {
            // The tab's edit bar is there to answer the password request.
            const reader = pageRepeater.itemAt(mainWindow.tabIndexOf(filePath))
            if (reader && reader.item)
                reader.item.makeBars()
        }
        onAddSignClicked: (index, filePath) => {
            const reader = pageRepeater.itemAt(mainWindow.tabIndexOf(filePath))
            if (reader && reader.item)
                reader.item.startAddSign()
        }
    }

    // --- Tab bar ------------------------------------------------------------------

    Rectangle {
        id: topLine
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: KyTheme.border
    }

    Rectangle {
        id: tabBar
        objectName: "tabBar"
        anchors.top: topLine.bottom
        width: parent.width
        height: 36
        color: KyTheme.tabBar
        // While a long action holds the window the pointer still shows the
        // tabs' close buttons, which still close their tabs once it is done.
        readonly property bool hoveredWhileBusy: true

        KyNavButton {
            id: homeButton
            objectName: "homeButton"
            width: 56
            height: 36
            text: "主页"
            selected: mainWindow.currentPage === 0
            isHome: true
            totalCount: tabModel.count
            onClicked: {
                mainWindow.refreshHome()
                mainWindow.updateSelection(0)
            }
        }

        ListView {
            id: tabList
            objectName: "tabList"
            anchors.left: homeButton.right
            anchors.right: loginButton.left
            anchors.rightMargin: 8
            height: 36
            orientation: ListView.Horizontal
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: tabModel
            onWidthChanged: Qt.callLater(mainWindow.showCurrentTab)
            onCountChanged: Qt.callLater(mainWindow.showCurrentTab)

            // Tabs take the width their titles need, up to maxTabWidth; when
            // they do not all fit, they shrink to an equal share (not below
            // minTabWidth), and the bar scrolls beyond that.
            readonly property real minTabWidth: 112
            readonly property real maxTabWidth: 320
            property real naturalTotal: 0
            readonly property real share: naturalTotal <= width || tabModel.count === 0
                                          ? maxTabWidth
                                          : Math.max(minTabWidth, Math.floor(width / tabModel.count))
            function naturalWidth(text) {
                // 24 clear at the left, 32 at the right (the close icon), and a pixel of
                // slack for the text layout rounding up.
                return Math.max(minTabWidth, Math.min(maxTabWidth, Math.ceil(tabFont.advanceWidth(text)) + 58))
            }
            function measure() {
                let total = 0
                for (let i = 0; i < tabModel.count; ++i) {
                    const entry = tabModel.get(i)
                    total += naturalWidth(entry.type === 2 ? "创建文件..." : mainWindow.tabTitle(entry))
                }
                naturalTotal = total
            }
            FontMetrics {
                id: tabFont
                font.pixelSize: 14
            }
            Connections {
                target: tabModel
                function onCountChanged() { tabList.measure() }
                function onDataChanged() { tabList.measure() }
            }

            delegate: KyNavButton {
                id: tab
                required property int index
                required property int type
                required property bool wselected
                required property string wfilePath
                required property string wtitle
                required property string suffix
                required property bool havePWD

                readonly property string shownText: type === 2
                        ? "创建文件..."
                        : wtitle + (havePWD ? " (已加密)" : "") + suffix
                objectName: "tab" + index
                width: Math.min(tabList.naturalWidth(shownText), tabList.share)
                height: 36
                text: shownText
                filePath: wfilePath === "" ? " " : wfilePath
                selected: wselected
                totalCount: tabModel.count
                onClicked: mainWindow.updateSelection(index + 1)
                onCloseClicked: mainWindow.closeFile(index, wfilePath)
            }
        }

        // The wheel scrolls the tabs sideways; clicks pass through to them.
        MouseArea {
            objectName: "tabWheelArea"
            anchors.fill: tabList
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const delta = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0
                        ? (wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.pixelDelta.y)
                        : (wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y) / 120 * 60
                const maxX = Math.max(0, tabList.contentWidth - tabList.width)
                tabList.contentX = Math.max(0, Math.min(maxX, tabList.contentX - delta))
            }
        }

        Button {
            id: loginButton
            objectName: "loginButton"
            property bool signedIn: KyAppSettings.isLogin()
            // Without a configured web service there is nobody to sign in with.
            property bool serviceConfigured: KyAppSettings.serviceConfigured()
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 28
            width: !serviceConfigured ? 84 : (signedIn ? 48 : 30)
            padding: 0
            text: !serviceConfigured ? "未配置服务" : (signedIn ? "已登录" : "登录")
            enabled: serviceConfigured
            background: Rectangle {
                radius: 4
                color: loginButton.pressed ? KyTheme.btnBackground : KyTheme.transparent
            }
            contentItem: Text {
                text: loginButton.text
                font.pixelSize: 13
                color: loginButton.enabled ? KyTheme.brandColor : KyTheme.second
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: appMenuBar.showPreferencesInfo()

            Connections {
                target: KyAppSettings.user
                ignoreUnknownSignals: true
                function onTokenChanged() {
                    loginButton.signedIn = KyAppSettings.isLogin()
                }
            }
        }
    }

    Rectangle {
        id: stackLine
        anchors.top: tabBar.bottom
        width: parent.width
        height: 1
        color: KyTheme.border
    }

    // --- Pages -----------------------------------------------------------------------

    Item {
        id: pageStack
        objectName: "pageStack"
        clip: true
        anchors.top: stackLine.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // The home page is made the first time it shows: a window that starts
        // on a document shows that document first.
        Loader {
            id: homeLoader
            objectName: "homeLoader"
            anchors.fill: parent
            visible: mainWindow.currentPage === 0
            active: mainWindow.homeWanted
            sourceComponent: KyHome {
                objectName: "homePage"
                onSelectFiles: (filePaths) => mainWindow.openSelectFiles(filePaths)
            }
        }

        Repeater {
            id: pageRepeater
            model: tabModel
            delegate: Loader {
                id: page
                required property int index
                required property int type
                required property string wfilePath
                required property string wtitle
                required property bool loading
                anchors.fill: parent
                visible: mainWindow.currentPage === index + 1
                // A tab whose file is still read shows its waiting page only
                // while it is the shown one. A hidden tab's reader is made a
                // piece at a time between frames, so that many files opening
                // at once never hold the window; shown, it is finished at once.
                active: !loading || visible
                asynchronous: !visible
                sourceComponent: type === 2 ? mergePage : loading ? loadingPage : readerPage

                // The shown tab's reader has the keyboard, never a hidden one.
                function takeFocus() {
                    if (visible && item && typeof item.takeFocus === "function")
                        item.takeFocus()
                }
                onVisibleChanged: takeFocus()
                onLoaded: takeFocus()

                Component {
                    id: loadingPage
                    KyTabLoading {
                        objectName: "tabLoading"
                        title: page.wtitle
                    }
                }
                Component {
                    id: readerPage
                    KyReader {
                        document: mainWindow.docManager.addDocument(page.wfilePath)
                        onPrintFile: mainWindow.printFile(page.index, page.wfilePath)
                    }
                }
                Component {
                    id: mergePage
                    KyMergeFilesView {
                        fileMergeModel: createFlows.mergeModel
                        tempFilePath: page.wfilePath
                        onCancelClick: mainWindow.closeFile(page.index, page.wfilePath)
                        onAddFromFile: createFlows.chooseFiles()
                        onAddFromClipboard: createFlows.createFromClipboard()
                        onMergeFile: (filePaths, target) => createFlows.mergeRequest(filePaths, target)
                    }
                }

                Connections {
                    target: page.type === 0 ? mainWindow.docManager.getDocWithFileUrl(page.wfilePath) : null
                    ignoreUnknownSignals: true
                    function onSaveChanged() {
                        const doc = mainWindow.docManager.getDocWithFileUrl(page.wfilePath)
                        mainWindow.callService(KyFileHelper, "deletePdfThumbnails", [page.wfilePath], undefined)
                        const index = mainWindow.tabIndexOf(page.wfilePath)
                        if (doc && index >= 0)
                            tabModel.setProperty(index, "havePWD", !!(doc.haveOpenPWD || doc.haveEditPWD))
                        windowManager.windowDidOpenOrCloseFile()
                    }
                }
            }
        }
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            const files = []
            for (const url of drop.urls) {
                const text = String(url)
                if (FileText.isPdf(text)) {
                    console.debug("拖入文件:", text)
                    files.push(text)
                }
            }
            if (files.length > 0)
                mainWindow.preOpenFile(files)
            drop.accept()
        }
    }

    // --- Dialogs --------------------------------------------------------------------

    KyCreateFlows {
        id: createFlows
        objectName: "createFlows"
        window: mainWindow
        tabModel: tabModel
        mergeModel: fileMergeModel
        homePage: homeLoader.item
        docManager: mainWindow.docManager
    }

    KyInputDialog {
        id: pwdDialog
        objectName: "pwdDialog"
        csTitle: "请输入文件密码"
        csPlaceholderText: "请输入密码"
        isPassword: true
        onConfirmBtnClicked: (text) => {
            const filePath = pwdDialog.data
            if (text === "") {
                messageBox.warning("提示", "请输入密码")
                Qt.callLater(mainWindow.showPasswordDialog, filePath)
                return
            }
            mainWindow.openFile(filePath, text, false, "")
        }
        onCancelBtnClicked: mainWindow.openNextPwdFile()
    }

    KyInputDialog {
        id: renameDialog
        objectName: "renameDialog"
        csTitle: "重命名"
        csPlaceholderText: "请输入新文件名"
        onConfirmBtnClicked: (text) => {
            mainWindow.callService(KyFileStorageManager, "saveFileRecord",
                                   [renameDialog.data, "", "", false, false, text, 2], false)
        }
    }
}
