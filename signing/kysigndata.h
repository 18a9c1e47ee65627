#ifndef KYSIGNDATA_H
#define KYSIGNDATA_H

#include <QObject>

// One pending edit object on a page: text box, picture or signature image, annotation, reply or crop box.
class KySignData : public QObject
{
    Q_OBJECT
public:
    explicit KySignData(QObject *parent = nullptr);
    ~KySignData() override;
};

#endif
