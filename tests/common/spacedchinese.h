#ifndef SPACEDCHINESE_H
#define SPACEDCHINESE_H

#include <QString>

// A Chinese page as ReportLab writes one (make_spaced_chinese.py), whose
// glyphs the engine sees spaced apart: "甲 方 与 乙 方".
namespace SpacedChinese {

// The page's lines as the file holds them, top to bottom: the sentence is
// line 0, kKana line 8.
inline const QString kSentence = QStringLiteral("甲方与乙方经友好协商，签订本合同。");
inline const QString kSpacedName = QStringLiteral("姓 名");
inline const QString kMixed = QStringLiteral("签订 PDF 合同");
inline const QString kLatin = QStringLiteral("hello world");
inline const QString kDigits = QStringLiteral("条款29：甲方应于2026年12月17日前付款。");
inline const QString kSpacedRun = QStringLiteral("第3条 签订PDF合同，见条款29。");
inline const QString kSpacedDigits = QStringLiteral("条款 29 与 PDF 合同");
inline const QString kKorean = QStringLiteral("한국어 텍스트 2026년");
inline const QString kKana = QStringLiteral("PDF文件与PDFファイル");

// Every line starts at x 72, its baseline 30 points below the last one's;
// the 14-point characters stand an em apart, and the Latin line is
// 12-point Helvetica. In points from the page's top left (A4).
constexpr qreal kLeft = 72;
constexpr qreal kEm = 14;
inline qreal baseline(int line)
{
    return 841.8898 - (750 - 30 * line);
}

// Writes the page; false when it could not be made.
bool write(const QString &path);

// The text without the spaces between a Chinese or Japanese character and a
// digit or Latin letter, which search counts for nothing and readers set
// differently: what a needle matches in a page is what it finds here.
QString unspacedBesideLatin(QString text);

} // namespace SpacedChinese

#endif
