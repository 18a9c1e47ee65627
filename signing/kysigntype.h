/*
 * Declares two numberings and registers them with Qt's meta-object system, so that values can be
 * turned into names and back at run time. The class adds no state of its own.
 */
#ifndef KYSIGNTYPE_H
#define KYSIGNTYPE_H

#include <QObject>

// Holder of the edit-object kinds and the reader's tools, for C++ and QML alike.
class KySignType : public QObject
{
    Q_OBJECT
public:
    explicit KySignType(QObject *parent = nullptr);
    ~KySignType() override;

    // The kind of an edit object.
    enum Type {
        // Values start at 1, so a zero matches no kind; they are written out so that an insertion
        // shifts no other value.
        TextData = 1,
        ImageData = 2,
        AnnotData = 3,
        AnnotRectData = 4,
        AnnotCircleData = 5,
        AnnotFreeTextData = 6,
        AnnotLineData = 7,
        AnnotArrowLineData = 8,
        AnnotCloudData = 9,
        AnnotDuobianData = 10,
        AnnotLinesData = 11,
        AnnotDrawData = 12,
        AnnotHighlightData = 13,
        CropData = 14
    };
    Q_ENUM(Type)

    // The reader's current tool.
    enum ReaderState {
        // Shares the class scope with Type but not its numbers: AnnotRect is 10 here,
        // AnnotRectData is 4 there.
        Normal = 1,
        EditText = 2,
        EditImage = 3,
        InsertSign = 4,
        EditDraw = 5,
        Annoting = 6,
        AnnotHighLight = 7,
        AnnotDraw = 8,
        AnnotErase = 9,
        AnnotRect = 10,
        AnnotCircle = 11,
        AnnotText = 12,
        AnnotFreeText = 13,
        AnnotLine = 14,
        AnnotArrowLine = 15,
        EditCrop = 16,
        FormEdit = 17,
        FormAddText = 18,
        FormAddSign = 19,
        FormAddDate = 20,
        FormAddImage = 21,
        FormAddCheckBox = 22,
        FormAddRadio = 23,
        FormAddDownList = 24,
        FormAddList = 25
    };
    Q_ENUM(ReaderState)
};

#endif
