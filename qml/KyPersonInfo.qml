import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0
import "customComponents"

// The account page of the preferences: the signed-in user's profile, and
// buttons to sign out and to delete the account, each confirmed first.
Rectangle {
    id: root
    objectName: "personInfo"
    readonly property int rowHeight: 48
    readonly property var user: KyAppSettings.user

    signal logoutBtnClicked()
    signal delAccountBtnClicked()

    color: KyTheme.white

    // A confirmation popup over the page's parent; confirmed runs on "确定".
    function confirm(title, heading, text, confirmed) {
        const component = Qt.createComponent("customComponents/KyCustomDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn("Dialog 组件加载失败")
            return null
        }
        const dialog = component.createObject(root.parent || root, {
            titleText: title, contentTitleText: heading, contentText: text
        })
        dialog.confirmClicked.connect(confirmed)
        dialog.closed.connect(() => dialog.destroy())
        dialog.open()
        return dialog
    }

    Connections {
        target: root.user
        function onUserInfoSaved() {
            console.log("onUserInfoSaved")
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: idCard.implicitHeight
            color: KyTheme.background
            radius: 6
            border.color: KyTheme.border
            border.width: 1
            Column {
                id: idCard
                width: parent.width
                KyInfoRow {
                    objectName: "uidRow"
                    width: parent.width
                    height: root.rowHeight
                    title: "ID"
                    subTitle: root.user.uid !== "" ? root.user.uid : "--"
                    actionText: root.user.uid !== "" ? "复制" : ""
                    onSubBtnClicked: {
                        windowManager.showToast(root, "ID", "已复制ID")
                        KyFileHelper.copyToClipboard(root.user.uid)
                    }
                }
                KyInfoRow {
                    objectName: "nameRow"
                    width: parent.width
                    height: root.rowHeight
                    title: "姓名"
                    subTitle: root.user.username !== "" ? root.user.username : "--"
                }
                KyInfoRow {
                    objectName: "realNameRow"
                    width: parent.width
                    height: root.rowHeight
                    title: "实名"
                    subTitle: root.user.realNameStatus === 4 ? "已认证" : "--"
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bindCard.implicitHeight
            color: KyTheme.background
            radius: 6
            border.color: KyTheme.border
            border.width: 1
            Column {
                id: bindCard
                width: parent.width
                KyInfoRow {
                    width: parent.width
                    height: root.rowHeight
                    title: "微信"
                    subTitle: "已绑定"
                }
                KyInfoRow {
                    objectName: "registerRow"
                    width: parent.width
                    height: root.rowHeight
                    title: "激活日期"
                    subTitle: root.user.registerTime !== 0
                              ? KyUtil.formatTimestamp(root.user.registerTime, "yyyy-MM-dd") : "--"
                }
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.preferredHeight: 30
            Button {
                objectName: "logoutButton"
                Layout.preferredWidth: 86
                Layout.preferredHeight: 30
                background: Rectangle { color: KyTheme.transparent }
                contentItem: Text {
                    text: "退出登录"
                    font.pixelSize: 14
                    color: parent.pressed ? KyTheme.brandClick : KyTheme.brandColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.confirm("登录", "退出登录", "确定退出当前账号吗？", root.logoutBtnClicked)
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "deleteAccountButton"
                Layout.preferredWidth: 86
                Layout.preferredHeight: 30
                background: Rectangle { color: KyTheme.transparent }
                contentItem: Text {
                    text: "注销账号"
                    font.pixelSize: 14
                    color: parent.pressed ? KyTheme.errorClick : KyTheme.error
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.confirm("账号", "注销账号", "确定注销当前账号吗？", root.delAccountBtnClicked)
            }
        }
    }
}
