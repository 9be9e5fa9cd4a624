/*
 * Applies stored preferences to the rest of the application: the general defaults, the screenshot
 * folder and the way it shows itself.
 */
#include "app/prefs/Prefs.h"

#include "app/prefs/PrefDefaults.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/ActivationPolicy.h"
#include "platform/Folders.h"

#include <QDir>

namespace Prefs {

void registerDefaults()
{
    PrefStore::shared().registerDefaults(PrefDefaults::others());
}

QString shotFolder()
{
    // The key is the one RecSettings::folder() reads, so a custom folder receives both screenshots
    // and recordings; only the fallbacks differ.
    const QString custom = PrefStore::shared().string(PrefKey::recFolder);
    if (!custom.isEmpty() && QDir::isAbsolutePath(custom))
        return custom;
    return Folders::pictures() + QLatin1String("/Quobix");
}

void applyDockPolicy()
{
    if (PrefStore::shared().boolValue(PrefKey::appDock)) {
        ActivationPolicy::set(ActivationPolicy::Regular);
        ActivationPolicy::activateIgnoringOthers();
    } else {
        ActivationPolicy::set(ActivationPolicy::Accessory);
    }
}

} // namespace Prefs
