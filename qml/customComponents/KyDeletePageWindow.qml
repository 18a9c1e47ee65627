import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// "删除页面": deletes the current page or a range of pages; at least one page
// always stays.
KyPageOpWindow {
    id: root
    property bool deleteDirectPage: true

    title: "删除页面"

    // Checks the choices and deletes; true when the window may close.
    function apply() {
        if (!deleteDirectPage && !range.validate())
            return false
        if (pageCount <= 1) {
            inform("只有一页不能删除")
            return false
        }
        const start = deleteDirectPage ? document.currentPage : range.startPage - 1
        const end = deleteDirectPage ? document.currentPage : range.endPage - 1
        if (start === 0 && end === pageCount - 1) {
            inform("不能删除所有页")
            return false
        }
        runHidden(() => document.deletePage(start, end))
        return true
    }

    onAccepted: {
        if (apply())
            close()
    }

    Text { text: "删除页面范围"; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
    KyRadioButton {
        objectName: "currentPageChoice"
        text: "当前选定的页面 (第" + root.currentPageNumber + "页)"
        font.pixelSize: 14
        checked: root.deleteDirectPage
        onClicked: root.deleteDirectPage = true
    }
    Row {
        spacing: 8
        KyRadioButton {
            objectName: "rangeChoice"
            anchors.verticalCenter: parent.verticalCenter
            checked: !root.deleteDirectPage
            onClicked: root.deleteDirectPage = false
        }
        KyPageRangeRow {
            id: range
            enabled: !root.deleteDirectPage
            pageCount: root.pageCount
            startPage: root.currentPageNumber
            endPage: root.currentPageNumber
        }
    }
}
