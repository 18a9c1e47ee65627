import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The thread of a selected annotation beside it on the page: its author and
// text (a note's text is typed here), the replies with their authors, a field
// to reply in with the publish button, and a delete link per reply.
// A press anywhere on the thread stays in it: it never reaches the page below,
// which would end the typing and close the thread. What is typed is kept
// however the thread closes: the note's text as it is typed, a reply not yet
// published when the thread closes (a click elsewhere, Escape, another tool,
// another annotation) or the document is saved.
// The keyboard stays in the thread while it has the focus: the caret keys
// move in the boxes and never scroll the page below, and Tab goes round the
// note's text, the reply box and the publish button.
Rectangle {
    id: thread
    objectName: "replyThread"

    property var document: null
    property var annotation: null
    // Counts the document's changes, so that the replies are read again.
    property int revision: 0
    // The replies filed under the annotation's number or temporary key.
    readonly property var replies: revision >= 0 && document && annotation
                                   ? document.getRepliesSignDataWithAnnotNum(
                                         annotation.annotNum !== 0 ? annotation.annotNum : annotation.tmpAnnotNum, 1)
                                   : []

    // Keys typed into the thread are not for the annotation.
    readonly property bool typing: contentField.activeFocus || replyField.activeFocus
    // The annotation the reply being typed answers.
    property var replyingTo: null

    // Escape: the thread closes (the annotation is let go).
    signal closeRequested()

    width: 260
    height: column.implicitHeight + 16
    radius: 4
    color: KyTheme.white
    border.color: KyTheme.border

    Connections {
        target: thread.document
        function onSignDataChanged() { ++thread.revision }
        function onAboutToSave() { thread.keepReply() }
    }

    onVisibleChanged: {
        if (!visible)
            keepReply()
    }
    // The thread is made only for the selected annotation and goes with its
    // selection: what was typed into the reply box is kept as it goes.
    Component.onDestruction: keepReply()
    onAnnotationChanged: keepReply()
    Keys.onEscapePressed: closeRequested()
    // What a box or the button leaves of the caret and page keys (Up on a
    // box's first line, Down on its last) ends here rather than in the page
    // view, which would scroll.
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Down:
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Home:
        case Qt.Key_End:
        case Qt.Key_PageUp:
        case Qt.Key_PageDown:
        case Qt.Key_Space:
            event.accepted = true
            break
        default:
            break
        }
    }

    // A note's text goes into the note as it is typed, so that whatever ends
    // the typing (a click elsewhere closes the thread before the field hears
    // that it lost the focus, Ctrl+S saves while it still has it) keeps it.
    function storeContent(text) {
        const note = thread.annotation
        if (!note || note.content === text)
            return
        const firstEdit = !note.hasEdit
        note.content = text
        if (firstEdit)
            thread.document.editsChanged()
    }

    // A note just placed: its text is typed here at once.
    function focusContent() {
        if (contentField.visible)
            contentField.forceActiveFocus()
    }

    // Return in the note's text keeps it; Shift+Return breaks the line.
    function contentReturn(event) {
        event.accepted = true
        if (event.modifiers & Qt.ShiftModifier)
            contentField.insert(contentField.cursorPosition, "\n")
        else
            storeContent(contentField.text)
    }

    // Tab and Shift+Tab go round the thread's own boxes and button, past
    // those that are hidden or cannot be used yet.
    function focusNext(from, forward) {
        const ring = [contentField, replyField, publishButton]
        let i = ring.indexOf(from)
        for (let step = 1; step < ring.length; ++step) {
            const next = ring[(i + (forward ? step : ring.length - step)) % ring.length]
            if (next.visible && next.enabled) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    function publish() {
        const text = replyField.text.trim()
        if (text === "")
            return
        replyField.text = ""
        thread.replyingTo = null
        thread.document.replyAnnot(thread.annotation, text)
    }

    // A reply typed but not published is published for the annotation it was
    // typed for, unless that annotation was deleted meanwhile.
    function keepReply() {
        const note = thread.replyingTo
        const text = replyField.text.trim()
        thread.replyingTo = null
        if (!note || text === "")
            return
        replyField.text = ""
        if (!note.hasDelete)
            thread.document.replyAnnot(note, text)
    }

    // Below the thread's fields and buttons: the presses between them, and on
    // a button that cannot be pressed yet, end here.
    MouseArea {
        objectName: "replyThreadBackground"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        cursorShape: Qt.ArrowCursor
    }

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        Text {
            width: parent.width
            text: thread.annotation && thread.annotation.author !== "" ? thread.annotation.author : "注释"
            font.pixelSize: 12
            font.bold: true
            color: KyTheme.title
            elide: Text.ElideRight
        }
        // A note's text runs over as many lines as it needs: Shift+Return
        // starts a new one, Return keeps the text and the thread stays open
        // for a reply.
        TextArea {
            id: contentField
            objectName: "annotContent"
            width: parent.width
            visible: thread.annotation !== null && thread.annotation.signType === KySignType.AnnotData
            placeholderText: "添加注释内容"
            text: thread.annotation ? thread.annotation.content : ""
            wrapMode: TextEdit.Wrap
            font.pixelSize: 12
            background: Rectangle {
                border.color: contentField.activeFocus ? KyTheme.brandColor : KyTheme.border
                radius: 3
            }
            onTextChanged: {
                if (activeFocus)
                    thread.storeContent(text)
            }
            Keys.onReturnPressed: (event) => thread.contentReturn(event)
            Keys.onEnterPressed: (event) => thread.contentReturn(event)
            // Tab leaves the box rather than going into the text.
            Keys.onTabPressed: (event) => { event.accepted = true; thread.focusNext(contentField, true) }
            Keys.onBacktabPressed: (event) => { event.accepted = true; thread.focusNext(contentField, false) }
        }
        Text {
            width: parent.width
            visible: !contentField.visible && thread.annotation !== null && thread.annotation.content !== ""
            text: thread.annotation ? thread.annotation.content : ""
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: KyTheme.title
        }

        Repeater {
            model: thread.replies
            delegate: Rectangle {
                required property var modelData
                objectName: "reply"
                width: column.width
                height: replyText.implicitHeight + 10
                radius: 3
                color: KyTheme.background
                Text {
                    id: replyText
                    x: 6
                    y: 5
                    width: parent.width - deleteLink.width - 16
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: KyTheme.title
                    text: (modelData.author !== "" ? modelData.author + ": " : "") + modelData.content
                }
                Text {
                    id: deleteLink
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    y: 5
                    text: "删除"
                    font.pixelSize: 12
                    color: KyTheme.brandColor
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: thread.document.deleteReplyAnnot(modelData)
                    }
                }
            }
        }

        Row {
            spacing: 6
            TextField {
                id: replyField
                objectName: "replyField"
                width: column.width - publishButton.width - 6
                placeholderText: "回复"
                font.pixelSize: 12
                onTextEdited: thread.replyingTo = thread.annotation
                onAccepted: thread.publish()
                Keys.onTabPressed: (event) => { event.accepted = true; thread.focusNext(replyField, true) }
                Keys.onBacktabPressed: (event) => { event.accepted = true; thread.focusNext(replyField, false) }
            }
            Button {
                id: publishButton
                objectName: "publishReply"
                text: "发布"
                font.pixelSize: 12
                enabled: replyField.text.trim() !== ""
                onClicked: thread.publish()
                Keys.onTabPressed: (event) => { event.accepted = true; thread.focusNext(publishButton, true) }
                Keys.onBacktabPressed: (event) => { event.accepted = true; thread.focusNext(publishButton, false) }
            }
        }
    }
}
