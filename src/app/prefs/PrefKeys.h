/*
 * Gives the stored key strings compile-time names, shared by the table of defaults and the callers
 * of PrefStore. The string ties a saved value to its setting: change "rec.fps" here and a value
 * saved under the old string is no longer found, so the default applies again. The keys from mic
 * to clipIgnoreTransient each have a row in PrefDefaults, in the same order; a key without a row
 * reads as false, 0 or "" until something is stored. Dots are plain characters to QSettings, which
 * makes groups from "/", so the keys stay in one flat section of the file.
 */
#pragma once

// The name of every preference key, registered or not. Code reads and writes preferences
// through these names only.
namespace PrefKey {

inline constexpr char mic[] = "mic";
inline constexpr char sound[] = "sound";
// RecSettings::maxSideFor() turns this into a longest side: the default 1080 gives 1920. A number
// other than 720, 1080, 1440 or 2160 gives 4096, and so does text that reads as 0.
inline constexpr char recQuality[] = "rec.quality";
inline constexpr char recFps[] = "rec.fps";
inline constexpr char recCursor[] = "rec.cursor";
inline constexpr char recClicks[] = "rec.clicks";
inline constexpr char recCountdown[] = "rec.countdown";
inline constexpr char recAutoUpload[] = "rec.autoUpload";
// Compared with AudioInput::id. When it is empty, or no listed microphone has that id,
// RecSettings::micDevice() returns the system default input.
inline constexpr char recMicDevice[] = "rec.micDevice";
// Shared by recordings and screenshots. An empty or relative path is ignored, and then the two
// part: RecSettings::folder() falls back to the movies folder, Prefs::shotFolder() to the pictures
// folder.
inline constexpr char recFolder[] = "rec.folder";
inline constexpr char appMenuIcon[] = "app.menuIcon";
// Read by Prefs::applyDockPolicy(). The default is false, so without a stored value the
// application runs as an accessory.
inline constexpr char appDock[] = "app.dock";
inline constexpr char urlEnabled[] = "url.enabled";
inline constexpr char agentEnabled[] = "agent.enabled";
inline constexpr char histDays[] = "hist.days";
inline constexpr char aioRemember[] = "aio.remember";
// AfterShot::fromPrefs() reads this group of six. With nothing stored, the overlay and the copy
// are on and the other four are off.
inline constexpr char afterShotOverlay[] = "after.shot.overlay";
inline constexpr char afterShotCopy[] = "after.shot.copy";
inline constexpr char afterShotSave[] = "after.shot.save";
inline constexpr char afterShotUpload[] = "after.shot.upload";
inline constexpr char afterShotAnnotate[] = "after.shot.annotate";
inline constexpr char afterShotPin[] = "after.shot.pin";
inline constexpr char afterRecOverlay[] = "after.rec.overlay";
inline constexpr char afterRecCopy[] = "after.rec.copy";
inline constexpr char afterRecEditor[] = "after.rec.editor";
inline constexpr char afterRecOpen[] = "after.rec.open";
inline constexpr char afterRecAgain[] = "after.rec.again";
inline constexpr char shotHideIcons[] = "shot.hideIcons";
// A separate key from "sound" above, with its own row in the defaults; setting one leaves the
// other as it was.
inline constexpr char soundOn[] = "sound.on";
inline constexpr char soundName[] = "sound.name";
inline constexpr char shotFormat[] = "shot.format";
inline constexpr char shotSrgb[] = "shot.srgb";
inline constexpr char shotScale1x[] = "shot.scale1x";
inline constexpr char shotBorder[] = "shot.border";
inline constexpr char shotTimer[] = "shot.timer";
inline constexpr char shotCursor[] = "shot.cursor";
inline constexpr char shotFreeze[] = "shot.freeze";
inline constexpr char shotBackdrop[] = "shot.backdrop";
inline constexpr char winBackground[] = "win.background";
inline constexpr char winPadding[] = "win.padding";
inline constexpr char winShadow[] = "win.shadow";
inline constexpr char wallMode[] = "wall.mode";
inline constexpr char wallPath[] = "wall.path";
inline constexpr char crossMode[] = "cross.mode";
inline constexpr char crossLoupe[] = "cross.loupe";
inline constexpr char nameAsk[] = "name.ask";
// The default is Cyrillic text with parts in braces, so the store has to decode string defaults as
// UTF-8.
inline constexpr char nameFormat[] = "name.format";
inline constexpr char name2x[] = "name.2x";
inline constexpr char clipMode[] = "clip.mode";
inline constexpr char quickPosition[] = "quick.position";
inline constexpr char quickActiveScreen[] = "quick.activeScreen";
inline constexpr char quickSize[] = "quick.size";
inline constexpr char quickAutoClose[] = "quick.autoClose";
inline constexpr char quickAction[] = "quick.action";
inline constexpr char quickInterval[] = "quick.interval";
inline constexpr char quickCloseDrag[] = "quick.closeDrag";
inline constexpr char quickCloseUpload[] = "quick.closeUpload";
inline constexpr char quickSaveAsk[] = "quick.saveAsk";
inline constexpr char annSmooth[] = "ann.smooth";
inline constexpr char annShadow[] = "ann.shadow";
inline constexpr char annInvert[] = "ann.invert";
inline constexpr char annExpand[] = "ann.expand";
inline constexpr char annRememberBg[] = "ann.rememberBg";
inline constexpr char annLastBg[] = "ann.lastBg";
inline constexpr char annColorNames[] = "ann.colorNames";
inline constexpr char annOnTop[] = "ann.onTop";
inline constexpr char annDock[] = "ann.dock";
inline constexpr char ocrLang[] = "ocr.lang";
inline constexpr char ocrBreaks[] = "ocr.breaks";
inline constexpr char ocrLinks[] = "ocr.links";
inline constexpr char pinRound[] = "pin.round";
inline constexpr char pinShadow[] = "pin.shadow";
inline constexpr char pinBorder[] = "pin.border";
// From here to recTracks the keys are registered with the general defaults, not with the recording
// ones.
inline constexpr char recPin[] = "rec.pin";
inline constexpr char recRememberArea[] = "rec.rememberArea";
inline constexpr char recMenuTime[] = "rec.menuTime";
inline constexpr char recDim[] = "rec.dim";
inline constexpr char recScale1x[] = "rec.scale1x";
inline constexpr char recMono[] = "rec.mono";
inline constexpr char recAutoZoom[] = "rec.autoZoom";
inline constexpr char recZoomLevel[] = "rec.zoomLevel";
inline constexpr char recControls[] = "rec.controls";
inline constexpr char recDnd[] = "rec.dnd";
inline constexpr char recKeys[] = "rec.keys";
inline constexpr char recGifWidth[] = "rec.gifWidth";
inline constexpr char recGifFps[] = "rec.gifFps";
inline constexpr char recTracks[] = "rec.tracks";
inline constexpr char clipHistory[] = "clip.history";
inline constexpr char clipKeep[] = "clip.keep";
inline constexpr char clipTarget[] = "clip.target";
inline constexpr char clipPlain[] = "clip.plain";
inline constexpr char clipPlainMod[] = "clip.plainMod";
inline constexpr char clipQuickMod[] = "clip.quickMod";
// This key and the next default to true, so it takes a stored false to turn them off.
inline constexpr char clipIgnoreConcealed[] = "clip.ignoreConcealed";
inline constexpr char clipIgnoreTransient[] = "clip.ignoreTransient";

// Never registered: absent reads as "", false or 0.
inline constexpr char hotkeyPrefix[] = "hk."; // followed by the action name
// With no default behind it, an absent value and a stored "" read alike through string();
// PrefStore::contains() tells them apart.
inline constexpr char shotLastArea[] = "shot.lastArea";
inline constexpr char recLastArea[] = "rec.lastArea";
inline constexpr char permResetFor[] = "perm.resetFor";
inline constexpr char aioLast[] = "aio.last";
inline constexpr char annWeight[] = "ann.weight";
inline constexpr char annArrowStyle[] = "ann.arrowStyle";
inline constexpr char email[] = "email";
inline constexpr char server[] = "server";
inline constexpr char recHudCompact[] = "rec.hudCompact";
inline constexpr char recHudTopLeft[] = "rec.hudTopLeft";
inline constexpr char updateShown[] = "update.shown";
inline constexpr char statsInstall[] = "stats.install";
// Saved with one element, the list may come back from the file as plain text;
// PrefStore::stringList() wraps that into a list of one again.
inline constexpr char clipIgnoreApps[] = "clip.ignoreApps"; // a list of strings
// How the desktop drew its icons before we hid them, to put back on showing: Xfce's
// "/desktop-icons/style" ("1" or "2") or Nemo's "desktop-layout" ("true::false" …).
inline constexpr char iconsEarlier[] = "icons.earlier";

} // namespace PrefKey
