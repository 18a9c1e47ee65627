.pragma library

// Drawing shared by the page tools' preview and the items of edit objects.

// A filled arrow head at the end point b of a line from a: 8.8 line widths long
// and 4.5 line widths to each side.
function arrowHead(ctx, a, b, lineWidth) {
    const angle = Math.atan2(b.y - a.y, b.x - a.x)
    const length = 8.8 * lineWidth
    const half = 4.5 * lineWidth
    const ux = Math.cos(angle), uy = Math.sin(angle)
    const baseX = b.x - length * ux, baseY = b.y - length * uy
    ctx.beginPath()
    ctx.moveTo(b.x, b.y)
    ctx.lineTo(baseX - half * uy, baseY + half * ux)
    ctx.lineTo(baseX + half * uy, baseY - half * ux)
    ctx.closePath()
    ctx.fill()
}

// Where a handle goes inside an item that sits at `origin` on its page: at
// `position`, moved to a whole pixel of the page, so that the handle's
// one-pixel frame falls on one row of pixels instead of blurring over two.
function onPixel(origin, position) {
    return Math.round(origin + position) - origin
}
