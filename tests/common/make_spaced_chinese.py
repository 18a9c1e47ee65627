#!/usr/bin/python3
"""Writes a one-page Chinese PDF as ReportLab writes one: its text in an
embedded TrueType subset of WenQuanYi Micro Hei (fonts-wqy-microhei) with a
simple encoding and a ToUnicode map. The subset's glyphs advance less than the
widths the page places them by, so MuPDF sees a gap after every character.

Usage: make_spaced_chinese.py OUTPUT

On the A4 page, baselines from the bottom, 14-point characters one em apart:
  750  "甲方与乙方经友好协商，签订本合同。" from x 72
  720  "姓 名", a space glyph of the file between the two characters
  690  "签订 PDF 合同", Latin between spaces of the file
  660  "hello world" in 12-point Helvetica
"""

import sys

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def main():
    pdfmetrics.registerFont(TTFont("WenQuanYi", FONT, subfontIndex=0))
    page = canvas.Canvas(sys.argv[1], invariant=1)
    page.setFont("WenQuanYi", 14)
    page.drawString(72, 750, "甲方与乙方经友好协商，签订本合同。")
    page.drawString(72, 720, "姓 名")
    page.drawString(72, 690, "签订 PDF 合同")
    page.setFont("Helvetica", 12)
    page.drawString(72, 660, "hello world")
    page.save()


if __name__ == "__main__":
    main()
