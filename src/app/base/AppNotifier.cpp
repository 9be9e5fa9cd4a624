#include "app/base/AppNotifier.h"

AppNotifier& AppNotifier::shared()
{
    static AppNotifier* instance = new AppNotifier; // never destroyed: receivers may outlive statics
    return *instance;
}
