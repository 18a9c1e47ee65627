#ifndef KYFORMMODEL_H
#define KYFORMMODEL_H

#include <QObject>

// One form field of a page, as the form designer and the fill mode see it.
class KyFormModel : public QObject
{
    Q_OBJECT
public:
    explicit KyFormModel(QObject *parent = nullptr);
    ~KyFormModel() override;
};

#endif
