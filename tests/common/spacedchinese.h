#ifndef SPACEDCHINESE_H
#define SPACEDCHINESE_H

#include <QString>

// A Chinese page as ReportLab writes one (make_spaced_chinese.py), whose
// glyphs the engine sees spaced apart: "甲 方 与 乙 方".
namespace SpacedChinese {

// The page's lines as the file holds them, top to bottom.
inline const QString kSentence = QStringLiteral("甲方与乙方经友好协商，签订本合同。");
inline const QString kSpacedName = QStringLiteral("姓 名");
inline const QString kMixed = QStringLiteral("签订 PDF 合同");
inline const QString kLatin = QStringLiteral("hello world");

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

} // namespace SpacedChinese

#endif
