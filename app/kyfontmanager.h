#ifndef KYFONTMANAGER_H
#define KYFONTMANAGER_H

#include <QObject>

// The system's fonts for text boxes and form fields, and the font files behind them.
class KyFontManager : public QObject
{
    Q_OBJECT
public:
    static KyFontManager *instance();

private:
    explicit KyFontManager(QObject *parent = nullptr);
};

#endif
