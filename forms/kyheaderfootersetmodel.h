#ifndef KYHEADERFOOTERSETMODEL_H
#define KYHEADERFOOTERSETMODEL_H

#include <QObject>

// The settings of one header/footer: six texts with tokens, font, margins and page range.
class KyHeaderFooterSetModel : public QObject
{
    Q_OBJECT
public:
    explicit KyHeaderFooterSetModel(QObject *parent = nullptr);
    ~KyHeaderFooterSetModel() override;

    // A new model with the same settings, kept as the previous state.
    Q_INVOKABLE KyHeaderFooterSetModel *deepCopy() const;
};

#endif
