#!/usr/bin/python3
# A one-page A4 form with the radio group "A" as LaTeX's l3pdffield draws it:
# six buttons whose on-states are /0 /1 /2 /0 /1 /2, moving in unison, the
# export texts in /Opt, and the choice /1 made (the second and the fifth
# button on). Each button draws a filled square when on. Prints the object
# numbers of the group and of its buttons as JSON.
import json, sys
import pikepdf
from pikepdf import Array, Dictionary, Name, String

pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
group = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=(1 << 15) | (1 << 14) | (1 << 25), T=String('A'),
                                     V=Name('/1'), Opt=Array([String(t) for t in
                                     ('Bear', 'Siegl', 'Duck', 'Bear', 'Siegl', 'Duck')])))
kids = []
for i in range(6):
    state = str(i % 3)
    x = 100 + 80 * (i % 3)
    y = 700 - 80 * (i // 3)
    on = pdf.make_stream(b'0 g 4 4 16 16 re f 0 G 1 w 0.5 0.5 23 23 re S')
    off = pdf.make_stream(b'0 G 1 w 0.5 0.5 23 23 re S')
    for s in (on, off):
        s.Type = Name.XObject
        s.Subtype = Name.Form
        s.BBox = Array([0, 0, 24, 24])
    kids.append(pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Widget, Parent=group, P=page.obj, F=4,
        Rect=Array([x, y, x + 24, y + 24]), AS=Name('/' + state) if state == '1' else Name.Off,
        AP=Dictionary(N=Dictionary(Off=off, **{state: on})))))
group.Kids = Array(kids)
page.obj.Annots = Array(kids)
pdf.Root.AcroForm = Dictionary(Fields=Array([group]))
pdf.save(sys.argv[1])
saved = pikepdf.open(sys.argv[1])
form = saved.Root.AcroForm.Fields[0]
print(json.dumps({'group': form.objgen[0], 'kids': [k.objgen[0] for k in form.Kids]}))
