/*
 * Holds the state of one form field as Qt properties, so QML bindings and C++ code read and change
 * the same object and hear of changes through its signals. The same class serves as a tree node:
 * KyFormTree::build copies field models into new objects and links them through children.
 * KyFormStateItem reads the type to choose which drawing to ask the document for, and asks again
 * when the object number changes. Geometry is stored in page space, and pageSize has to be in
 * place before a conversion to view pixels means anything.
 */
#ifndef KYFORMMODEL_H
#define KYFORMMODEL_H

#include <QColor>
#include <QImage>
#include <QObject>
#include <QObjectList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

// One AcroForm field widget of an open document, and a node of the form tree.
// type: 1 radio button, 2 text, 3 combo box, 4 list box, 5 check box,
// 6 signature, 7 push button (0 any other widget or a page node, -1 a radio
// group node). rectInPDF is in page points, origin at the page's top left.
// Setters emit only on a change.
class KyFormModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged FINAL)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged FINAL)
    Q_PROPERTY(int objNum READ objNum WRITE setObjNum NOTIFY objNumChanged FINAL)
    Q_PROPERTY(QRectF rectInPDF READ rectInPDF WRITE setRectInPDF NOTIFY rectInPDFChanged FINAL)
    Q_PROPERTY(QString fieldName READ fieldName WRITE setFieldName NOTIFY fieldNameChanged FINAL)
    Q_PROPERTY(int isSelect READ isSelect WRITE setIsSelect NOTIFY isSelectChanged FINAL)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(QString formatValue READ formatValue WRITE setFormatValue NOTIFY formatValueChanged FINAL)
    Q_PROPERTY(int multiLine READ multiLine WRITE setMultiLine NOTIFY multiLineChanged FINAL)
    Q_PROPERTY(int subType READ subType WRITE setSubType NOTIFY subTypeChanged FINAL)
    Q_PROPERTY(int multiSelect READ multiSelect WRITE setMultiSelect NOTIFY multiSelectChanged FINAL)
    Q_PROPERTY(int selOpt READ selOpt WRITE setSelOpt NOTIFY selOptChanged FINAL)
    Q_PROPERTY(int isSign READ isSign WRITE setIsSign NOTIFY isSignChanged FINAL)
    Q_PROPERTY(int haveImg READ haveImg WRITE setHaveImg NOTIFY haveImgChanged FINAL)
    Q_PROPERTY(int numOpts READ numOpts WRITE setNumOpts NOTIFY numOptsChanged FINAL)
    Q_PROPERTY(int maxLen READ maxLen WRITE setMaxLen NOTIFY maxLenChanged FINAL)
    Q_PROPERTY(QString txFormat READ txFormat WRITE setTxFormat NOTIFY txFormatChanged FINAL)
    Q_PROPERTY(QStringList opts READ opts WRITE setOpts NOTIFY optsChanged FINAL)
    Q_PROPERTY(QStringList selOpts READ selOpts WRITE setSelOpts NOTIFY selOptsChanged FINAL)
    Q_PROPERTY(int aligment READ aligment WRITE setAligment NOTIFY aligmentChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged FINAL)
    Q_PROPERTY(double fontSizeInPDF READ fontSizeInPDF WRITE setFontSizeInPDF NOTIFY fontSizeInPDFChanged FINAL)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderWidthChanged FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged FINAL)
    Q_PROPERTY(int borderType READ borderType WRITE setBorderType NOTIFY borderTypeChanged FINAL)
    Q_PROPERTY(QSizeF pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged FINAL)
    Q_PROPERTY(QSize fatherSize READ fatherSize WRITE setFatherSize NOTIFY fatherSizeChanged FINAL)
    Q_PROPERTY(bool isOnFocus READ isOnFocus WRITE setIsOnFocus NOTIFY isOnFocusChanged FINAL)
    Q_PROPERTY(bool redAlert READ redAlert WRITE setRedAlert NOTIFY redAlertChanged FINAL)
    Q_PROPERTY(bool preViewMode READ preViewMode WRITE setPreViewMode NOTIFY preViewModeChanged FINAL)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged FINAL)
    Q_PROPERTY(QString objId READ objId WRITE setObjId NOTIFY objIdChanged FINAL)
    Q_PROPERTY(QImage img READ img WRITE setImg NOTIFY imgChanged FINAL)
    Q_PROPERTY(bool hasEdit READ hasEdit WRITE setHasEdit NOTIFY hasEditChanged FINAL)
    Q_PROPERTY(QString imgPath READ imgPath WRITE setImgPath NOTIFY imgPathChanged FINAL)
    Q_PROPERTY(QObjectList children READ children WRITE setChildren NOTIFY childrenChanged FINAL)
    Q_PROPERTY(bool expand READ expand WRITE setExpand NOTIFY expandChanged FINAL)
    Q_PROPERTY(bool listSelect READ listSelect WRITE setListSelect NOTIFY listSelectChanged FINAL)
    Q_PROPERTY(QString tips READ tips WRITE setTips NOTIFY tipsChanged FINAL)
    Q_PROPERTY(QString jsStr READ jsStr WRITE setJsStr NOTIFY jsStrChanged FINAL)
    Q_PROPERTY(bool hasDelete READ hasDelete WRITE setHasDelete NOTIFY hasDeleteChanged FINAL)
    // The field's flags make it read-only (its own /Ff or one inherited, as a
    // signature's lock sets it): filling leaves it as it is; design still edits it.
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged FINAL)

public:
    // The field kinds of `type`.
    enum FieldType {
        // Below zero, so it can't clash with a widget kind; it marks a node that gathers buttons
        // and is not itself a widget.
        RadioGroupNode = -1,
        // Also the starting value of m_type. KyFormTree::build sets no type on its page nodes, so
        // they read as 0 too.
        OtherWidget = 0,
        RadioButton = 1,
        TextField = 2,
        ComboBox = 3,
        ListBox = 4,
        CheckBox = 5,
        SignatureField = 6,
        PushButton = 7
    };
    // Registers the names with Qt's meta-object system. The type property itself stays a plain
    // int: enum values convert to it without a cast, and an int outside the list is accepted by
    // the compiler as well.
    Q_ENUM(FieldType)

    // Field models get the document as parent; tree nodes get theirs later.
    explicit KyFormModel(QObject *parent = nullptr);
    ~KyFormModel() override;

    // rectInPDF in view pixels of a page shown at viewSize (pageSize must be set).
    Q_INVOKABLE QRectF getRectInView(const QSizeF &viewSize) const;
    // rect scaled from the frame inSize to the frame toSize, each axis alone.
    Q_INVOKABLE QRectF convertRect(const QRectF &rect, const QSizeF &inSize, const QSizeF &toSize) const;

    int type() const { return m_type; }
    int page() const { return m_page; }
    int objNum() const { return m_objNum; }
    // Scaling goes axis by axis through getRectInView: on a 600 x 800 page shown at 300 x 400, a
    // rect at (100, 200) sized 50 x 20 lands at (50, 100) sized 25 x 10.
    QRectF rectInPDF() const { return m_rectInPDF; }
    // Not unique to one model: the buttons of a radio group share it, and KyFormTree::build uses
    // it as the key that gathers them under one group node.
    QString fieldName() const { return m_fieldName; }
    int isSelect() const { return m_isSelect; }
    QString value() const { return m_value; }
    QString formatValue() const { return m_formatValue; }
    int multiLine() const { return m_multiLine; }
    int subType() const { return m_subType; }
    int multiSelect() const { return m_multiSelect; }
    int selOpt() const { return m_selOpt; }
    int isSign() const { return m_isSign; }
    int haveImg() const { return m_haveImg; }
    // The stored number, not a count taken from opts() at the time of the call.
    int numOpts() const { return m_numOpts; }
    int maxLen() const { return m_maxLen; }
    QString txFormat() const { return m_txFormat; }
    QStringList opts() const { return m_opts; }
    QStringList selOpts() const { return m_selOpts; }
    int aligment() const { return m_aligment; }
    QColor textColor() const { return m_textColor; }
    QColor fillColor() const { return m_fillColor; }
    double fontSizeInPDF() const { return m_fontSizeInPDF; }
    double borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    int borderType() const { return m_borderType; }
    QSizeF pageSize() const { return m_pageSize; }
    QSize fatherSize() const { return m_fatherSize; }
    bool isOnFocus() const { return m_isOnFocus; }
    bool redAlert() const { return m_redAlert; }
    bool preViewMode() const { return m_preViewMode; }
    double fontSize() const { return m_fontSize; }
    // Copied into tree nodes together with objNum. A node is a separate object from its field, so
    // comparing pointers can't match the two; these identifiers can.
    QString objId() const { return m_objId; }
    QImage img() const { return m_img; }
    bool hasEdit() const { return m_hasEdit; }
    QString imgPath() const { return m_imgPath; }
    // Hides QObject::children(), which is not virtual: through a KyFormModel pointer this returns
    // the tree links in m_children, through a QObject pointer the same call returns the objects Qt
    // owns. The list comes back by value, so appending to the result changes nothing until it is
    // handed to setChildren().
    QObjectList children() const { return m_children; }
    // KyFormTree::build opens its page nodes with this and leaves radio group nodes at the
    // default, closed.
    bool expand() const { return m_expand; }
    bool listSelect() const { return m_listSelect; }
    QString tips() const { return m_tips; }
    // A radio button whose group's buttons of one on-state go on and off
    // together: that state's name; empty for every other button.
    QString unisonState() const { return m_unisonState; }
    // Whether this radio button goes on and off with other, another button of
    // its group drawn for the same on-state in a group that moves in unison.
    Q_INVOKABLE bool inUnisonWith(const KyFormModel *other) const;
    QString jsStr() const { return m_jsStr; }
    // A deleted field can stay in the document's lists with this mark set, so code that walks them
    // has to test it, as KyFormTree::build does.
    bool hasDelete() const { return m_hasDelete; }
    // KyFormTree::build doesn't copy this flag, so its nodes start at false; ask the document's
    // own model whether a field may be filled.
    bool readOnly() const { return m_readOnly; }

    // Set this before giving the model to a KyFormStateItem. That item picks between the push
    // button and the on/off drawing in refresh(), which it connects to objNumChanged and not to
    // typeChanged.
    void setType(int type);
    void setPage(int page);
    // A new number makes an attached KyFormStateItem ask the document again whether the widget has
    // its own drawing. Setting the same number emits nothing and so causes no such refresh.
    void setObjNum(int objNum);
    void setRectInPDF(const QRectF &rectInPDF);
    void setFieldName(const QString &fieldName);
    void setIsSelect(int isSelect);
    void setValue(const QString &value);
    void setFormatValue(const QString &formatValue);
    void setMultiLine(int multiLine);
    void setSubType(int subType);
    void setMultiSelect(int multiSelect);
    void setSelOpt(int selOpt);
    void setIsSign(int isSign);
    void setHaveImg(int haveImg);
    void setNumOpts(int numOpts);
    void setMaxLen(int maxLen);
    void setTxFormat(const QString &txFormat);
    void setOpts(const QStringList &opts);
    void setSelOpts(const QStringList &selOpts);
    void setAligment(int aligment);
    void setTextColor(const QColor &textColor);
    void setFillColor(const QColor &fillColor);
    void setFontSizeInPDF(double fontSizeInPDF);
    void setBorderWidth(double borderWidth);
    void setBorderColor(const QColor &borderColor);
    void setBorderType(int borderType);
    // Comes before getRectInView(). Tree nodes from KyFormTree::build are not given a page size,
    // so that conversion is for field models.
    void setPageSize(const QSizeF &pageSize);
    void setFatherSize(const QSize &fatherSize);
    void setIsOnFocus(bool isOnFocus);
    void setRedAlert(bool redAlert);
    void setPreViewMode(bool preViewMode);
    void setFontSize(double fontSize);
    void setObjId(const QString &objId);
    void setImg(const QImage &img);
    void setHasEdit(bool hasEdit);
    void setImgPath(const QString &imgPath);
    // Replaces the whole list. To add one node, read children(), append and set the result, as
    // KyFormTree::build does for radio buttons.
    void setChildren(const QObjectList &children);
    void setExpand(bool expand);
    void setListSelect(bool listSelect);
    void setTips(const QString &tips);
    // The one setter here without a property or a change signal: QML can't bind to the state and
    // asks inUnisonWith() instead, and a view is not told when it changes.
    void setUnisonState(const QString &state);
    void setJsStr(const QString &jsStr);
    void setHasDelete(bool hasDelete);
    void setReadOnly(bool readOnly);

signals:
    // The signals carry no value; a receiver reads the new one back through the getter.
    void typeChanged();
    void pageChanged();
    void objNumChanged();
    void rectInPDFChanged();
    void fieldNameChanged();
    void isSelectChanged();
    void valueChanged();
    void formatValueChanged();
    void multiLineChanged();
    void subTypeChanged();
    void multiSelectChanged();
    void selOptChanged();
    void isSignChanged();
    void haveImgChanged();
    void numOptsChanged();
    void maxLenChanged();
    void txFormatChanged();
    void optsChanged();
    void selOptsChanged();
    void aligmentChanged();
    void textColorChanged();
    void fillColorChanged();
    void fontSizeInPDFChanged();
    void borderWidthChanged();
    void borderColorChanged();
    void borderTypeChanged();
    void pageSizeChanged();
    void fatherSizeChanged();
    void isOnFocusChanged();
    void redAlertChanged();
    void preViewModeChanged();
    void fontSizeChanged();
    void objIdChanged();
    void imgChanged();
    void hasEditChanged();
    void imgPathChanged();
    void childrenChanged();
    void expandChanged();
    void listSelectChanged();
    void tipsChanged();
    void jsStrChanged();
    void hasDeleteChanged();
    void readOnlyChanged();

private:
    int m_type = 0;
    int m_page = 0;
    // Object number 0 heads the free list in a PDF and names no usable object, so it can stand for
    // a widget that no save has written yet.
    int m_objNum = 0;
    QRectF m_rectInPDF;
    QString m_fieldName;
    int m_isSelect = 0;
    QString m_value;
    QString m_formatValue;
    int m_multiLine = 0;
    int m_subType = 0;
    int m_multiSelect = 0;
    int m_selOpt = 0;
    int m_isSign = 0;
    int m_haveImg = 0;
    int m_numOpts = 0;
    int m_maxLen = 0;
    QString m_txFormat;
    QStringList m_opts;
    QStringList m_selOpts;
    int m_aligment = 0;
    QColor m_textColor = Qt::black;
    // A valid colour with alpha 0, unlike a default-constructed QColor, which is invalid; painting
    // with it leaves the page visible behind the field.
    QColor m_fillColor = Qt::transparent;
    double m_fontSizeInPDF = 12.0;
    double m_borderWidth = 0.0;
    QColor m_borderColor = Qt::transparent;
    int m_borderType = 0;
    // Negative sides make isValid() false, which tells a size not yet given from a real one.
    QSizeF m_pageSize = {-1, -1};
    QSize m_fatherSize = {-1, -1};
    bool m_isOnFocus = false;
    bool m_redAlert = false;
    bool m_preViewMode = false;
    double m_fontSize = 12.0;
    QString m_objId;
    QImage m_img;
    bool m_hasEdit = false;
    QString m_imgPath;
    // Plain pointers that own nothing by themselves. In the trees built by KyFormTree the nodes
    // are freed through their QObject parent, so a node deleted on its own must be taken out of
    // this list first.
    QObjectList m_children;
    bool m_expand = false;
    bool m_listSelect = false;
    QString m_tips;
    QString m_unisonState;
    QString m_jsStr;
    bool m_hasDelete = false;
    bool m_readOnly = false;
};

#endif
