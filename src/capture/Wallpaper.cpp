/*
 * Tries two sources in order, the file chosen in the preferences and then the desktop picture, so
 * an unreadable file falls through instead of failing.
 */
#include "capture/Wallpaper.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/DesktopPicture.h"
#include "platform/Screens.h"

#include <QImageReader>

namespace Wallpaper {

QImage image()
{
    const PrefStore& prefs = PrefStore::shared();
    if (prefs.intValue(PrefKey::wallMode) == 1) {
        const QString path = prefs.string(PrefKey::wallPath);
        if (!path.isEmpty()) {
            QImageReader reader(path);
            // QImageReader ignores the orientation stored in a file by default; a photo would
            // appear turned without this.
            reader.setAutoTransform(true);
            const QImage chosen = reader.read();
            if (!chosen.isNull())
                return chosen;
        }
    }
    const std::optional<ScreenInfo> screen = Screens::primary();
    if (!screen)
        return {};
    return DesktopPicture::image(screen->nativeFrame);
}

} // namespace Wallpaper
