.pragma library

// The one text form of a file as the program compares it: "file://" plus the
// absolute path, with only "%", "#" and "?" escaped (what QUrl::fromLocalFile
// followed by toString() gives). A URL value, a file URL text in any escaping
// and an absolute path all give the same text; anything else comes back as it is.
function canonical(pathOrUrl) {
    if (pathOrUrl === undefined || pathOrUrl === null)
        return ""
    const text = String(pathOrUrl)
    if (text === "")
        return ""
    let local = ""
    if (text.startsWith("file://")) {
        try {
            local = decodeURIComponent(text.substring(7))
        } catch (e) {
            return text
        }
    } else if (text.startsWith("/")) {
        local = text
    } else {
        return text
    }
    if (!local.startsWith("/"))
        return text
    return "file://" + local.replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F")
}

// The local path of a file text.
function localPath(pathOrUrl) {
    const text = canonical(pathOrUrl)
    if (!text.startsWith("file://"))
        return text
    return decodeURIComponent(text.substring(7))
}

// The file name with its suffix.
function fileName(pathOrUrl) {
    const local = localPath(pathOrUrl)
    return local.substring(local.lastIndexOf("/") + 1)
}

// The file name without its last suffix.
function baseName(pathOrUrl) {
    const name = fileName(pathOrUrl)
    const dot = name.lastIndexOf(".")
    return dot > 0 ? name.substring(0, dot) : name
}

// The folder that holds the file, as a URL text.
function folderUrl(pathOrUrl) {
    const text = canonical(pathOrUrl)
    const slash = text.lastIndexOf("/")
    return slash > 7 ? text.substring(0, slash) : text
}

// Whether a text names a PDF file by its suffix, in any case.
function isPdf(pathOrUrl) {
    return String(pathOrUrl).toLowerCase().endsWith(".pdf")
}

// Bytes of the text in UTF-8.
function utf8Length(text) {
    let bytes = 0
    for (const ch of String(text)) {
        const code = ch.codePointAt(0)
        bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4
    }
    return bytes
}
