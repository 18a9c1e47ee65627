#ifndef KYWATERMARKMODEL_H
#define KYWATERMARKMODEL_H

#include <QObject>

// The settings of one watermark: text or picture, placement, look and pages.
class KyWaterMarkModel : public QObject
{
    Q_OBJECT
public:
    explicit KyWaterMarkModel(QObject *parent = nullptr);
    ~KyWaterMarkModel() override;

    // A new model with the same settings, kept as the previous state.
    Q_INVOKABLE KyWaterMarkModel *deepCopy() const;
};

#endif
