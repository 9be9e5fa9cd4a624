/*
 * Takes a snapshot of the after-screenshot switches from the shared PrefStore. A later change of a
 * preference does not reach an AfterShot already made; call fromPrefs() again and compare with ==.
 */
#include "app/prefs/AfterShot.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"

AfterShot AfterShot::fromPrefs()
{
    const PrefStore& prefs = PrefStore::shared();
    AfterShot after;
    after.overlay = prefs.boolValue(PrefKey::afterShotOverlay);
    after.copy = prefs.boolValue(PrefKey::afterShotCopy);
    after.save = prefs.boolValue(PrefKey::afterShotSave);
    after.upload = prefs.boolValue(PrefKey::afterShotUpload);
    after.annotate = prefs.boolValue(PrefKey::afterShotAnnotate);
    after.pin = prefs.boolValue(PrefKey::afterShotPin);
    return after;
}
