import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The file menu's "创建" submenu: new documents from files, from the clipboard
// and a blank page. Each entry first asks for a signed-in user.
KyMenu {
    id: root
    objectName: "createMenu"
    title: "创建"

    signal fromFileClicked()
    signal fromClipboardClicked()
    signal blankClicked()

    // False, and the preferences open to sign in, when nobody is signed in.
    // Without a configured web service there is nobody to sign in with, and
    // documents are made locally.
    function signedIn() {
        return KyAppSettings.passSignInGate()
    }

    Action {
        objectName: "createFromFileAction"
        text: "从文件创建PDF..."
        onTriggered: if (root.signedIn()) root.fromFileClicked()
    }
    Action {
        objectName: "createFromClipboardAction"
        text: "从剪贴板创建PDF..."
        onTriggered: if (root.signedIn()) root.fromClipboardClicked()
    }
    Action {
        objectName: "createBlankAction"
        text: "空白页面"
        onTriggered: if (root.signedIn()) root.blankClicked()
    }
}
