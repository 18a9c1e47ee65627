/*
 * Carries the header and footer settings as plain values that QML can bind to and C++ can copy.
 * Editing goes through the setters, which announce the change. Duplicating goes through
 * assignment, which overwrites an existing model in silence, or through deepCopy(), which makes a
 * second model. The two then share no state that a later edit could change, so one can be edited
 * while the other keeps the earlier settings.
 */
#ifndef KYHEADERFOOTERSETMODEL_H
#define KYHEADERFOOTERSETMODEL_H

#include <QObject>
#include <QString>

// The settings of one header/footer: six texts with page-number and date tokens,
// font, margins and the pages it applies to. A document keeps the one being
// edited and a deep copy of the one applied before. Every setter emits its
// change signal, also when the value stays the same.
class KyHeaderFooterSetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged FINAL)
    Q_PROPERTY(QString fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged FINAL)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged FINAL)
    Q_PROPERTY(QString fontColor READ fontColor WRITE setFontColor NOTIFY fontColorChanged FINAL)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline NOTIFY underlineChanged FINAL)
    Q_PROPERTY(float leftMargin READ leftMargin WRITE setLeftMargin NOTIFY leftMarginChanged FINAL)
    Q_PROPERTY(float rightMargin READ rightMargin WRITE setRightMargin NOTIFY rightMarginChanged FINAL)
    Q_PROPERTY(float topMargin READ topMargin WRITE setTopMargin NOTIFY topMarginChanged FINAL)
    Q_PROPERTY(float bottomMargin READ bottomMargin WRITE setBottomMargin NOTIFY bottomMarginChanged FINAL)
    Q_PROPERTY(QString leftHeaderText READ leftHeaderText WRITE setLeftHeaderText NOTIFY leftHeaderTextChanged FINAL)
    Q_PROPERTY(QString centerHeaderText READ centerHeaderText WRITE setCenterHeaderText NOTIFY centerHeaderTextChanged FINAL)
    Q_PROPERTY(QString rightHeaderText READ rightHeaderText WRITE setRightHeaderText NOTIFY rightHeaderTextChanged FINAL)
    Q_PROPERTY(QString leftFooterText READ leftFooterText WRITE setLeftFooterText NOTIFY leftFooterTextChanged FINAL)
    Q_PROPERTY(QString centerFooterText READ centerFooterText WRITE setCenterFooterText NOTIFY centerFooterTextChanged FINAL)
    Q_PROPERTY(QString rightFooterText READ rightFooterText WRITE setRightFooterText NOTIFY rightFooterTextChanged FINAL)
    Q_PROPERTY(QString pageNumberFormat READ pageNumberFormat WRITE setPageNumberFormat NOTIFY pageNumberFormatChanged FINAL)
    Q_PROPERTY(int startPage READ startPage WRITE setStartPage NOTIFY startPageChanged FINAL)
    Q_PROPERTY(QString dateFormat READ dateFormat WRITE setDateFormat NOTIFY dateFormatChanged FINAL)
    Q_PROPERTY(int pageRangeType READ pageRangeType WRITE setPageRangeType NOTIFY pageRangeTypeChanged FINAL)
    Q_PROPERTY(int firstPage READ firstPage WRITE setFirstPage NOTIFY firstPageChanged FINAL)
    Q_PROPERTY(int secondPage READ secondPage WRITE setSecondPage NOTIFY secondPageChanged FINAL)
    Q_PROPERTY(int applicableType READ applicableType WRITE setApplicableType NOTIFY applicableTypeChanged FINAL)

public:
    // With a parent, the model is freed along with it, and deepCopy() passes the same parent on to
    // the copies; they gather there until the parent goes or they are deleted.
    explicit KyHeaderFooterSetModel(QObject *parent = nullptr);
    // A copy of every setting, with the source's parent.
    KyHeaderFooterSetModel(const KyHeaderFooterSetModel &other);
    // Copies every setting in place, without change signals.
    KyHeaderFooterSetModel &operator=(const KyHeaderFooterSetModel &other);
    // Destroying a copy leaves its source untouched, as the members are values and hold no pointer
    // to the other model.
    ~KyHeaderFooterSetModel() override;

    // A new model with the same settings and the same parent.
    Q_INVOKABLE KyHeaderFooterSetModel *deepCopy() const;

    // The getters return copies. For the strings this is cheap, as QString shares its data until
    // one side is changed.
    QString fontName() const { return m_fontName; }
    QString fontPath() const { return m_fontPath; }
    int fontSize() const { return m_fontSize; }
    // Text and not a QColor, so an unparsable colour is stored like a good one and shows up when
    // the text is turned into a colour.
    QString fontColor() const { return m_fontColor; }
    bool underline() const { return m_underline; }
    float leftMargin() const { return m_leftMargin; }
    float rightMargin() const { return m_rightMargin; }
    float topMargin() const { return m_topMargin; }
    float bottomMargin() const { return m_bottomMargin; }
    QString leftHeaderText() const { return m_leftHeaderText; }
    QString centerHeaderText() const { return m_centerHeaderText; }
    QString rightHeaderText() const { return m_rightHeaderText; }
    QString leftFooterText() const { return m_leftFooterText; }
    QString centerFooterText() const { return m_centerFooterText; }
    QString rightFooterText() const { return m_rightFooterText; }
    QString pageNumberFormat() const { return m_pageNumberFormat; }
    int startPage() const { return m_startPage; }
    QString dateFormat() const { return m_dateFormat; }
    int firstPage() const { return m_firstPage; }
    int secondPage() const { return m_secondPage; }
    int pageRangeType() const { return m_pageRangeType; }
    int applicableType() const { return m_applicableType; }

    // Call the setters rather than assigning a whole model when a view is bound to this object:
    // assignment emits nothing, and bindings would go on showing the old values.
    void setFontName(const QString &fontName);
    void setFontPath(const QString &fontPath);
    void setFontSize(int fontSize);
    void setFontColor(const QString &fontColor);
    void setUnderline(bool underline);
    void setLeftMargin(float leftMargin);
    void setRightMargin(float rightMargin);
    void setTopMargin(float topMargin);
    void setBottomMargin(float bottomMargin);
    void setLeftHeaderText(const QString &leftHeaderText);
    void setCenterHeaderText(const QString &centerHeaderText);
    void setRightHeaderText(const QString &rightHeaderText);
    void setLeftFooterText(const QString &leftFooterText);
    void setCenterFooterText(const QString &centerFooterText);
    void setRightFooterText(const QString &rightFooterText);
    void setPageNumberFormat(const QString &pageNumberFormat);
    void setStartPage(int startPage);
    void setDateFormat(const QString &dateFormat);
    void setFirstPage(int firstPage);
    void setSecondPage(int secondPage);
    void setPageRangeType(int pageRangeType);
    void setApplicableType(int applicableType);

signals:
    // Emission means that a setter ran, not that the value differs. A receiver that does costly
    // work should compare with what it last saw.
    void fontNameChanged();
    void fontPathChanged();
    void fontSizeChanged();
    void fontColorChanged();
    void underlineChanged();
    void leftMarginChanged();
    void rightMarginChanged();
    void topMarginChanged();
    void bottomMarginChanged();
    void leftHeaderTextChanged();
    void centerHeaderTextChanged();
    void rightHeaderTextChanged();
    void leftFooterTextChanged();
    void centerFooterTextChanged();
    void rightFooterTextChanged();
    void pageNumberFormatChanged();
    void startPageChanged();
    void dateFormatChanged();
    void pageRangeChanged();
    void firstPageChanged();
    void secondPageChanged();
    void pageRangeTypeChanged();
    void applicableTypeChanged();

private:
    // These defaults describe a model nobody has edited yet. The copy constructor starts from them
    // too and then overwrites them with the source's values.
    QString m_fontName = QStringLiteral("Song");
    QString m_fontPath;
    int m_fontSize = 18;
    QString m_fontColor = QStringLiteral("#000000");
    bool m_underline = false;
    // Margins are floats while QML numbers are doubles: 70 comes back exactly, but 0.1 comes back
    // as the nearest float, so an equality test against the original double fails.
    float m_leftMargin = 70;
    float m_rightMargin = 70;
    float m_topMargin = 40;
    float m_bottomMargin = 40;
    // The six texts start as null strings, for which isEmpty() is true, so a fresh model has no
    // text in any position.
    QString m_leftHeaderText;
    QString m_centerHeaderText;
    QString m_rightHeaderText;
    QString m_leftFooterText;
    QString m_centerFooterText;
    QString m_rightFooterText;
    QString m_pageNumberFormat;
    int m_startPage = 1;
    QString m_dateFormat;
    // Fixed numbers, not taken from a document: for one with 3 pages, secondPage still starts at
    // 10. Code that uses the pair has to fit it to the real page count.
    int m_firstPage = 1;
    int m_secondPage = 10;
    // Both types start at 0, so 0 has to remain a valid choice for a model that was never edited.
    int m_pageRangeType = 0;
    int m_applicableType = 0;
};

#endif
