#!/usr/bin/python3
"""Writes the fonts that the font tests see as the whole system.

Latin families are DejaVu faces (fonts-dejavu-core) under the names the text
tools look for; Chinese families are small generated fonts whose character map
covers GB 2312, which is what the font configuration needs to call them
Simplified Chinese. Usage: make_test_fonts.py OUTPUT_FOLDER
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu"

# (file, family, style, source face, italic)
LATIN = [
    ("arial.ttf", "Arial", "Regular", "DejaVuSans.ttf", False),
    ("arialbd.ttf", "Arial", "Bold", "DejaVuSans-Bold.ttf", False),
    ("ariali.ttf", "Arial", "Italic", "DejaVuSans.ttf", True),
    ("arialbi.ttf", "Arial", "Bold Italic", "DejaVuSans-Bold.ttf", True),
    # One style only.
    ("times.ttf", "Times New Roman", "Regular", "DejaVuSerif.ttf", False),
    # Regular and Bold Italic, nothing between.
    ("cour.ttf", "Courier New", "Regular", "DejaVuSansMono.ttf", False),
    ("courbi.ttf", "Courier New", "Bold Italic", "DejaVuSansMono-Bold.ttf", True),
    # Passes the prefix test only in lower case.
    ("verdana.ttf", "verdana pro", "Regular", "DejaVuSans.ttf", False),
    # Holds a listed name, but not at the start.
    ("fooarial.ttf", "Foo Arial", "Regular", "DejaVuSans.ttf", False),
    # Not on either list.
    ("dejavu.ttf", "Plain Test Sans", "Regular", "DejaVuSans.ttf", False),
    # Both lists: a Latin prefix and a Chinese name ("Song").
    ("arialsong.ttf", "Arial Song", "Regular", "DejaVuSans.ttf", False),
]

# (file, family, style, bold)
CHINESE = [
    ("simsun.ttf", "SimSun", "Regular", False),
    ("msyh.ttf", "Microsoft YaHei UI", "Regular", False),
    ("msyhbd.ttf", "Microsoft YaHei UI", "Bold", True),
]


def set_names(font, family, style):
    name = font["name"]
    full = family if style == "Regular" else family + " " + style
    postscript = (family + "-" + style).replace(" ", "")
    # Drop the typographic names so that family and style come from IDs 1 and 2.
    name.names = [n for n in name.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22)]
    for name_id, text in ((1, family), (2, style), (3, full), (4, full), (6, postscript)):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)


def set_style_bits(font, bold, italic):
    os2 = font["OS/2"]
    os2.usWeightClass = 700 if bold else 400
    selection = os2.fsSelection & ~(0x01 | 0x20 | 0x40)
    if italic:
        selection |= 0x01
    if bold:
        selection |= 0x20
    if not italic and not bold:
        selection |= 0x40
    os2.fsSelection = selection
    font["head"].macStyle = (1 if bold else 0) | (2 if italic else 0)
    font["post"].italicAngle = -12.0 if italic else 0.0


def write_latin(folder, entry):
    file_name, family, style, source, italic = entry
    font = TTFont(os.path.join(DEJAVU, source))
    set_names(font, family, style)
    set_style_bits(font, "Bold" in style, italic)
    font.save(os.path.join(folder, file_name))


def gb2312_characters():
    characters = set()
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                characters.add(ord(bytes((lead, trail)).decode("gb2312")))
            except UnicodeDecodeError:
                pass
    # The orthography also asks for two spacing marks of the symbol rows.
    characters.update((0x02C7, 0x02C9))
    return characters


def write_chinese(folder, entry, characters):
    file_name, family, style, bold = entry
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "box"])
    cmap = {code: "box" for code in characters}
    cmap.update({code: "box" for code in range(0x20, 0x7F)})
    builder.setupCharacterMap(cmap)
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 800))
    pen.lineTo((900, 800))
    pen.lineTo((900, 0))
    pen.closePath()
    box = pen.glyph()
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "box": box})
    builder.setupHorizontalMetrics({".notdef": (1000, 0), "box": (1000, 100)})
    builder.setupHorizontalHeader(ascent=880, descent=-120)
    builder.setupNameTable({"familyName": family, "styleName": style})
    builder.setupOS2(usWeightClass=700 if bold else 400,
                     fsSelection=0x20 if bold else 0x40,
                     ulCodePageRange1=1 << 18, sTypoAscender=880, sTypoDescender=-120,
                     usWinAscent=880, usWinDescent=120)
    builder.setupPost()
    builder.font["head"].macStyle = 1 if bold else 0
    builder.save(os.path.join(folder, file_name))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_fonts.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for entry in LATIN:
        write_latin(folder, entry)
    characters = gb2312_characters()
    for entry in CHINESE:
        write_chinese(folder, entry, characters)


if __name__ == "__main__":
    main()
