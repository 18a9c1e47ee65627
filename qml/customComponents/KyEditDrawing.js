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
