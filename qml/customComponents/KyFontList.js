.pragma library

// The families the text settings offer, from the font manager: the Chinese
// ones under their display names first, then the rest.
function families(manager) {
    const list = []
    const chinese = manager.chineseFonts
    for (const family in chinese)
        list.push({ displayText: manager.getFamilyCHName(family), value: family })
    const system = manager.systemFonts
    for (const family in system)
        list.push({ displayText: family, value: family })
    return list
}

// The file of a family: its systemFonts entry, else its chineseFonts entry.
function fileOf(manager, family) {
    const file = manager.systemFonts[family]
    return file ? file : (manager.chineseFonts[family] || "")
}
