#ifndef KYFONTMANAGER_H
#define KYFONTMANAGER_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One style of one family whose font file was found.
struct font_entry_record {
    QString style;        // the style as the font database names it
    QString styleLabel;   // the same text as style
    QString fontFilePath; // absolute path, native separators
    int styleIndex = 0;   // position of the style in the family's style list
    bool isBold = false;
    bool isItalic = false;
};

// The system's fonts for text boxes and free-text annotations, and the font
// files behind them. Families are kept when their names match the fixed lists
// of Chinese and Latin names, split into Chinese-capable families and the rest.
// The font database is walked on the first question about the kept families,
// not at start. GUI thread only.
class KyFontManager : public QObject
{
    Q_OBJECT
    // Family name -> file of the family's regular face, for families without Chinese.
    Q_PROPERTY(QVariantMap systemFonts READ systemFonts NOTIFY systemFontsChanged FINAL)
    // Family name -> file of the family's regular face, for Chinese-capable families.
    Q_PROPERTY(QVariantMap chineseFonts READ chineseFonts NOTIFY chineseFontsChanged FINAL)

public:
    static KyFontManager *instance();

    QVariantMap systemFonts() const;
    QVariantMap chineseFonts() const;

    // Whether the family has both a bold (weight 700 or more) and a lighter style.
    Q_INVOKABLE bool hasBold(const QString &fontFamily) const;
    // Whether the family has both an italic and an upright style.
    Q_INVOKABLE bool hasItalic(const QString &fontFamily) const;
    // The file of a family's style; empty when none is installed.
    Q_INVOKABLE QString getFontFilePath(const QString &fontFamily, const QString &styleName) const;
    // Whether the family writes Simplified or Traditional Chinese.
    Q_INVOKABLE bool isFontSupportChinese(const QString &fontFamily) const;
    // The file of the kept style nearest to the wanted weight and slant, of
    // normal width where the family has one: the regular face (upright, normal
    // width and weight) when neither bold nor italic is asked for. Empty for a
    // family the manager does not hold.
    Q_INVOKABLE QString resolveFontFile(const QString &family, bool bold, bool italic) const;
    // Walks the font database again and rebuilds both family maps.
    Q_INVOKABLE void loadSystemFonts();
    // The display name of a family; the family name itself when it has none.
    Q_INVOKABLE QString getFamilyCHName(const QString &family) const;
    // The style name of the font the system actually matches for the request.
    Q_INVOKABLE QString styleNameForFont(const QString &family, bool bold, bool italic) const;

    // The kept entries, for the text writers and for tests.
    QMap<QString, QList<font_entry_record>> chineseFontEntries() const;
    QMap<QString, QList<font_entry_record>> otherFontEntries() const;

signals:
    void systemFontsChanged();
    void chineseFontsChanged();

private:
    explicit KyFontManager(QObject *parent = nullptr);
    // Walks the font database unless that was done.
    void ensureLoaded() const;
    // Family name -> file of its regular face.
    QVariantMap regularFiles(const QMap<QString, QList<font_entry_record>> &entries) const;

    bool m_loaded = false;
    QMap<QString, QList<font_entry_record>> m_chineseFontEntries;
    QMap<QString, QList<font_entry_record>> m_otherFontEntries;
    QMap<QString, QString> m_familyDisplayNames;
};

#endif
