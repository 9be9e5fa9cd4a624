#include "record-ui/AfterRecording.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace AfterRecording {

Switches Switches::fromPrefs()
{
    const PrefStore& prefs = PrefStore::shared();
    Switches switches;
    switches.copy = prefs.boolValue(PrefKey::afterRecCopy);
    switches.editor = prefs.boolValue(PrefKey::afterRecEditor);
    switches.again = prefs.boolValue(PrefKey::afterRecAgain);
    switches.overlay = prefs.boolValue(PrefKey::afterRecOverlay);
    switches.autoUpload = prefs.boolValue(PrefKey::recAutoUpload);
    return switches;
}

Plan plan(const Situation& situation, const Switches& switches)
{
    Plan result;
    if (situation.lessonPart) {
        result.end = End::lessonPart;
        return result;
    }
    result.copy = switches.copy;
    const bool toEditor = situation.toEditor || switches.editor;
    // A recording going to the editor is being worked on there; the panel stays closed.
    result.reopenPanel = !toEditor && switches.again && situation.hasLastTarget;
    if (toEditor)
        result.end = End::editor;
    else if (switches.overlay)
        result.end = End::card;
    else if (switches.autoUpload && situation.signedIn)
        result.end = End::upload;
    else
        result.end = End::folderToast;
    return result;
}

Zoom zoom(bool hasCursorLog, bool lessonPart, double durationSec)
{
    if (!hasCursorLog || lessonPart)
        return Zoom::skip;
    return durationSec <= zoomLimitSec ? Zoom::apply : Zoom::tooLong;
}

bool isLessonPart(const QString& file, const std::optional<QString>& lessonFolder)
{
    if (!lessonFolder || lessonFolder->isEmpty())
        return false;
    const QString folder = QFileInfo(QDir::cleanPath(file)).path();
    return folder == QDir::cleanPath(*lessonFolder);
}

QString folderNotice(const QString& file)
{
    return u"Запись сохранена в папку «"_s + QFileInfo(QFileInfo(file).path()).fileName() + u"»"_s;
}

QString discardNotice(const QStringList& files)
{
    for (const QString& file : files) {
        if (QFile::exists(file))
            return u"Запись удалена не полностью: остался файл «"_s + QFileInfo(file).fileName() + u"»"_s;
    }
    return u"Запись удалена"_s;
}

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

bool isQuietEnd(const QString& reason)
{
    return reason == QStringLiteral("окно закрыто или свёрнуто");
}

bool isFullDisk(const QString& reason)
{
    return reason.contains(QStringLiteral("нет места"));
}

QString interruptedNotice(
    const QString& reason, const std::optional<QString>& file, bool partsKept, const QString& folder)
{
    QString text = QStringLiteral("Причина: %1.").arg(reason);
    if (isFullDisk(reason))
        text
            += QStringLiteral(" Диск с папкой «%1» заполнен — освободите место.").arg(QDir::toNativeSeparators(folder));
    if (partsKept)
        text += QStringLiteral(" Все части лежат в папке записей.");
    else if (file)
        text += QStringLiteral(" Записанное до сбоя сохранено и обрывается на нём: «%1».")
                    .arg(QFileInfo(*file).fileName());
    else
        text += QStringLiteral(" Сохранить ничего не удалось.");
    return text;
}

QString failedSourcesNotice(const std::map<bool, QString>& failed)
{
    const auto microphone = failed.find(true);
    const auto computer = failed.find(false);
    if (microphone == failed.end() && computer == failed.end())
        return {};
    if (computer == failed.end())
        return u"Микрофон перестал записываться: "_s + microphone->second;
    if (microphone == failed.end())
        return u"Звук компьютера перестал записываться: "_s + computer->second;
    if (microphone->second == computer->second)
        return u"Микрофон и звук компьютера перестали записываться: "_s + microphone->second;
    return u"Микрофон и звук компьютера перестали записываться: микрофон — "_s + microphone->second
        + u", звук компьютера — "_s + computer->second;
}

QString leftOutNotice(const QStringList& parts)
{
    QStringList names;
    for (const QString& part : parts)
        names << u"«"_s + QFileInfo(part).fileName() + u"»"_s;
    if (names.size() == 1)
        return u"Часть "_s + names.first() + u" не читается: она не вошла в запись и лежит в папке записей"_s;
    return u"Части "_s + names.join(u", "_s) + u" не читаются: они не вошли в запись и лежат в папке записей"_s;
}

} // namespace AfterRecording
