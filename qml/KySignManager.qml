import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0
import "customComponents"
import "KySignTemplates.js" as SignTemplates

// The template manager of the preferences: the user's templates in their
// order, moved up or down or deleted on hover, and new ones added by upload
// or by a phone.
Item {
    id: root
    objectName: "kySignManager"
    implicitWidth: 560
    implicitHeight: 520

    readonly property bool serviceReady: KyAppSettings.serviceConfigured()
    property string pendingDelete: ""
    readonly property alias count: list.count

    function getSignTmpls(scrollToTop) {
        if (!serviceReady) {
            templates.clear()
            return
        }
        KyNetworkManager.getSignTmpl(function (success, code, msg, data) {
            if (!root || !success)
                return
            SignTemplates.fill(templates, SignTemplates.entries(data))
            if (scrollToTop)
                list.positionViewAtBeginning()
        })
    }

    function openAddSign(page) {
        const component = Qt.createComponent("KyAddSign.qml")
        const window = component.createObject(null, { forceSave: true, leftIndex: page })
        if (!window) {
            console.warn("添加签名窗口不可用:", component.errorString())
            return null
        }
        window.closing.connect(function () { window.destroy() })
        window.show()
        return window
    }

    Connections {
        target: KyNetworkManager
        function onSignTmplsChanged(type) { root.getSignTmpls(false) }
    }

    Component.onCompleted: getSignTmpls(true)

    ListModel { id: templates }

    KyCustomDialog {
        id: deleteDialog
        titleText: "签名"
        contentTitleText: "删除签名"
        contentText: "确定删除当前签名吗？"
        onConfirmClicked: KyNetworkManager.deleteSignTmpl([root.pendingDelete], null)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 4 * 96 + 2
            color: KyTheme.white
            border.color: KyTheme.border

            ListView {
                id: list
                objectName: "templateRows"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: templates
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string imgUrl
                    required property string tmplId
                    readonly property string localCopy: KyFileHelper.getSignTmplPath(tmplId)
                    objectName: "row_" + tmplId
                    width: ListView.view.width
                    height: 96
                    color: hover.hovered ? KyTheme.selectBackground : KyTheme.white
                    HoverHandler { id: hover }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: KyTheme.dividers
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 16
                        Text {
                            Layout.preferredWidth: 24
                            text: row.index + 1
                            font.pixelSize: 14
                            color: KyTheme.second
                        }
                        Image {
                            Layout.preferredWidth: 160
                            Layout.preferredHeight: 64
                            fillMode: Image.PreserveAspectFit
                            source: KyFileHelper.fileIsExists(row.localCopy) ? row.localCopy : row.imgUrl
                            asynchronous: true
                            // The copy on disk is shown once there is one; a template shown
                            // from the service is kept, unless a copy is there already.
                            onStatusChanged: if (status === Image.Ready && !KyFileHelper.fileIsExists(row.localCopy))
                                                 KyMupdfManager.saveSignTmpl(row.imgUrl, row.tmplId, null)
                        }
                        Item { Layout.fillWidth: true }
                        Row {
                            spacing: 8
                            visible: hover.hovered
                            KyDialogButton {
                                objectName: "upButton"
                                text: "上移"
                                enabled: row.index > 0
                                opacity: enabled ? 1 : 0.4
                                onClicked: KyNetworkManager.modifySignTmpl(row.tmplId, "", "false", null)
                            }
                            KyDialogButton {
                                objectName: "downButton"
                                text: "下移"
                                enabled: row.index < list.count - 1
                                opacity: enabled ? 1 : 0.4
                                onClicked: KyNetworkManager.modifySignTmpl(row.tmplId, "", "true", null)
                            }
                            KyDialogButton {
                                objectName: "deleteButton"
                                text: "删除"
                                onClicked: {
                                    root.pendingDelete = row.tmplId
                                    deleteDialog.open()
                                }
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
        RowLayout {
            spacing: 12
            enabled: root.serviceReady
            KyDialogButton {
                objectName: "uploadSignButton"
                implicitWidth: 100
                text: "上传签名"
                primary: true
                onClicked: root.openAddSign(2)
            }
            KyDialogButton {
                objectName: "scanSignButton"
                implicitWidth: 110
                text: "扫码添加签名"
                onClicked: root.openAddSign(1)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
