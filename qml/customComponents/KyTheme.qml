pragma Singleton
import QtQuick

// Colours and sizes shared by every view.
QtObject {
    readonly property color windowBackground: "#F5F6F8"
    readonly property color textColor: "#1F2329"
    readonly property color accentColor: "#3370FF"
}
