import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// "旋转页面": turns the current page, or the odd, even or all pages of a
// range, counter-clockwise by 90, 180 or 270 degrees.
KyPageOpWindow {
    id: root
    property bool directPage: true
    property int m_rotate: -90
    property alias m_type: typeChoice.pageType

    title: "旋转页面"

    // Checks the choices and turns the pages; true when the window may close.
    function apply() {
        if (directPage) {
            const page = document.currentPage
            runHidden(() => document.updatePageRotate(page, page, m_type, m_rotate))
            return true
        }
        if (!range.validate())
            return false
        runHidden(() => document.updatePageRotate(range.startPage - 1, range.endPage - 1, m_type, m_rotate))
        return true
    }

    onAccepted: {
        if (apply())
            close()
    }

    Text { text: "旋转角度："; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
    Row {
        spacing: 12
        Repeater {
            model: [{ text: "逆时针90度", angle: -90 }, { text: "逆时针180度", angle: -180 },
                    { text: "逆时针270度", angle: -270 }]
            KyRadioButton {
                required property var modelData
                objectName: "angle" + (-modelData.angle)
                text: modelData.text
                font.pixelSize: 14
                checked: root.m_rotate === modelData.angle
                onClicked: root.m_rotate = modelData.angle
            }
        }
    }
    Text { text: "页面范围"; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
    KyRadioButton {
        objectName: "currentPageChoice"
        text: "当前选定的页面 (第" + root.currentPageNumber + "页)"
        font.pixelSize: 14
        checked: root.directPage
        onClicked: root.directPage = true
    }
    Row {
        spacing: 8
        KyRadioButton {
            objectName: "rangeChoice"
            anchors.verticalCenter: parent.verticalCenter
            checked: !root.directPage
            onClicked: root.directPage = false
        }
        KyPageRangeRow {
            id: range
            enabled: !root.directPage
            pageCount: root.pageCount
            startPage: root.currentPageNumber
            endPage: root.currentPageNumber
        }
    }
    KyPageTypeChoice {
        id: typeChoice
    }
}
