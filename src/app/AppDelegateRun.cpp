// The action dispatcher of the application delegate.
#include "app/AppDelegate.h"

void AppDelegate::run(HotAction action)
{
    // Actions are dispatched once the dispatcher is part of this build.
    (void)action;
}
