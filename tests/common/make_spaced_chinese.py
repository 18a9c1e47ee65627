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
  630  "条款29：甲方应于2026年12月17日前付款。", digits beside Chinese
  600  "第3条 签订PDF合同，见条款29。", a space of the file after "第3条"
  570  "条款 29 与 PDF 合同", spaces of the file beside digits and Latin
  540  "한국어 텍스트 2026년", Korean words and a space of the file
  510  "PDF文件与PDFファイル", Latin beside Chinese and katakana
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
    page.setFont("WenQuanYi", 14)
    for line, text in enumerate(
        [
            "条款29：甲方应于2026年12月17日前付款。",
            "第3条 签订PDF合同，见条款29。",
            "条款 29 与 PDF 合同",
            "한국어 텍스트 2026년",
            "PDF文件与PDFファイル",
        ]
    ):
        page.drawString(72, 630 - 30 * line, text)
    page.save()


if __name__ == "__main__":
    main()
