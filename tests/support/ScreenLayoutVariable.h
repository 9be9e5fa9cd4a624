#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets QUOBIX_TEST_SCREENS for the life of the object and puts back what was there.
class ScreenLayoutVariable {
public:
    explicit ScreenLayoutVariable(const char* value)
        : saved(qgetenv(name))
        , wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScreenLayoutVariable()
    {
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }

private:
    static constexpr const char* name = "QUOBIX_TEST_SCREENS";
    QByteArray saved;
    bool wasSet;
};
