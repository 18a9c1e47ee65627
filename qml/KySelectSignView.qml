import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0
import "customComponents"
import "KySignTemplates.js" as SignTemplates

// The popup of the user's signature templates: a click places one, the red
// mark deletes it, and new ones are added or managed from its two buttons.
Popup {
    id: root
    objectName: "kySelectSignView"
    width: 560
    height: 206
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    readonly property bool serviceReady: KyAppSettings.serviceConfigured()
    property string pendingDelete: ""

    signal selectSign(string savePath)

    function getSignTmpls() {
        if (!serviceReady || !KyAppSettings.isLogin()) {
            templates.clear()
            return
        }
        KyNetworkManager.getSignTmpl(function (success, code, msg, data) {
            if (root && success)
                SignTemplates.fill(templates, SignTemplates.entries(data))
        })
    }

    function choose(imgUrl, tmplId) {
        KyMupdfManager.saveSignTmpl(imgUrl, tmplId, function (success, code, msg, data) {
            if (!root || !success)
                return
            root.selectSign(data.savePath)
            root.close()
        })
    }

    function openAddSign() {
        const component = Qt.createComponent("KyAddSign.qml")
        const window = component.createObject(null, {})
        if (!window) {
            console.warn("添加签名窗口不可用:", component.errorString())
            return null
        }
        window.insertSign.connect(function (isUpload, savePath) {
            root.close()
            root.selectSign(savePath)
        })
        window.closing.connect(function () { window.destroy() })
        window.show()
        return window
    }

    function addSign() {
        if (!serviceReady || KyAppSettings.isLogin())
            return openAddSign()
        const component = Qt.createComponent("KyCommonLogin.qml")
        const window = component.createObject(null, {})
        window.loginSuccess.connect(function () { root.openAddSign() })
        window.closing.connect(function () {
            root.getSignTmpls()
            window.destroy()
        })
        window.show()
        return window
    }

    // The preferences window, on its signature page.
    function manageSigns() {
        const component = Qt.createComponent("KyPreferences.qml")
        const window = component.createObject(null, {})
        if (!window) {
            console.warn("首选项不可用:", component.errorString())
            return
        }
        window.select(1)
        window.closing.connect(function () { root.getSignTmpls() })
        window.show()
    }

    onOpened: getSignTmpls()

    Connections {
        target: KyNetworkManager
        function onSignTmplsChanged(type) {
            if (type === 1)
                root.getSignTmpls()
        }
    }

    ListModel { id: templates }

    KyCustomDialog {
        id: deleteDialog
        parent: root.parent
        titleText: "签名"
        contentTitleText: "删除签名"
        contentText: "确定删除当前签名吗？"
        onConfirmClicked: KyNetworkManager.deleteSignTmpl([root.pendingDelete], null)
    }

    background: Item {
        KyShadow {
            anchors.fill: frame
            radius: frame.radius
            spread: 8
            color: KyTheme.shadow
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 8
            color: KyTheme.white
            border.color: KyTheme.border
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 136
            Layout.margins: 8
            Layout.bottomMargin: 0

            ListView {
                id: list
                objectName: "templateList"
                anchors.fill: parent
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                visible: count > 0
                model: templates
                delegate: Rectangle {
                    id: cell
                    required property string imgUrl
                    required property string tmplId
                    readonly property string localCopy: KyFileHelper.getSignTmplPath(tmplId)
                    objectName: "template_" + tmplId
                    width: 120
                    height: 120
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    radius: 4
                    color: KyTheme.white
                    border.color: hover.hovered ? KyTheme.brandColor : KyTheme.border
                    Image {
                        anchors.fill: parent
                        anchors.margins: 6
                        fillMode: Image.PreserveAspectFit
                        source: KyFileHelper.fileIsExists(cell.localCopy) ? cell.localCopy : cell.imgUrl
                        asynchronous: true
                        // The copy on disk is shown once there is one; a template shown
                        // from the service is kept, unless a copy is there already.
                        onStatusChanged: if (status === Image.Ready && !KyFileHelper.fileIsExists(cell.localCopy))
                                             KyMupdfManager.saveSignTmpl(cell.imgUrl, cell.tmplId, null)
                    }
                    HoverHandler { id: hover }
                    TapHandler { onTapped: root.choose(cell.imgUrl, cell.tmplId) }
                    Rectangle {
                        objectName: "deleteMark"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 4
                        width: 18
                        height: 18
                        radius: 9
                        visible: hover.hovered
                        color: KyTheme.error
                        Text {
                            anchors.centerIn: parent
                            text: "×"
                            color: KyTheme.white
                            font.pixelSize: 14
                        }
                        TapHandler {
                            onTapped: {
                                root.pendingDelete = cell.tmplId
                                deleteDialog.open()
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: list.count === 0
                text: root.serviceReady ? "暂无签名" : "未配置服务"
                font.pixelSize: 14
                color: KyTheme.second
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KyTheme.dividers
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            spacing: 12
            KyDialogButton {
                objectName: "addSignButton"
                implicitWidth: 90
                text: "添加签名"
                primary: true
                onClicked: root.addSign()
            }
            Item { Layout.fillWidth: true }
            KyDialogButton {
                objectName: "manageSignButton"
                implicitWidth: 90
                text: "管理签名"
                enabled: root.serviceReady
                onClicked: root.manageSigns()
            }
        }
    }
}
