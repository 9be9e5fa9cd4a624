#include "support/PlainRecordingPrefs.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"

void setPlainRecordingPrefs(const QString& folder)
{
    RecSettings::registerDefaults();
    PrefStore& prefs = PrefStore::shared();
    prefs.set(QString::fromLatin1(PrefKey::recFolder), folder);
    prefs.set(QString::fromLatin1(PrefKey::recCountdown), 0);
    prefs.set(QString::fromLatin1(PrefKey::recDim), false);
    prefs.set(QString::fromLatin1(PrefKey::recAutoZoom), false);
    prefs.set(QString::fromLatin1(PrefKey::recKeys), 0);
    prefs.set(QString::fromLatin1(PrefKey::mic), false);
    prefs.set(QString::fromLatin1(PrefKey::sound), false);
    prefs.set(QString::fromLatin1(PrefKey::afterRecOverlay), false);
    prefs.set(QString::fromLatin1(PrefKey::afterRecEditor), false);
    prefs.set(QString::fromLatin1(PrefKey::afterRecAgain), false);
    prefs.set(QString::fromLatin1(PrefKey::recAutoUpload), false);
}
