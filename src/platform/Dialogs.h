#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The file dialogs of the application, in one place so tests can answer them. Main thread
// only; the dialogs are modal.
namespace Dialogs {

// Asks for one video file or one folder (a folder picked and confirmed with "Открыть" is the
// answer; a double click enters it). `message` heads the dialog, which starts in the first of
// `startIn` that exists, else in Videos, else at home. Nothing when cancelled.
std::optional<QString> chooseVideoOrFolder(
    const QString& message, const QStringList& startIn = {}, QWidget* parent = nullptr);

// Tests: answers every later question with `answer` instead of showing a dialog (it gets the
// message); an empty function shows dialogs again.
void setVideoChooser(std::function<std::optional<QString>(const QString& message)> answer);

} // namespace Dialogs
