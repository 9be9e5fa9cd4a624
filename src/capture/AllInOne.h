#pragma once

#include <QObject>

// The mode panel that offers every capture command at once.
class AllInOne : public QObject {
    Q_OBJECT
public:
    AllInOne() = default;
};
