#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

// A finished screenshot: the bitmap and its pixels per point (2 for a shot kept at a scale-2
// screen's full density, 1 for a reduced one or one from a scale-1 screen), and everything
// that takes it out of the application: the clipboard, the screenshot folder, a save dialog,
// a temporary copy, the encoded bytes and the file name. Every operation reads the
// preferences at the moment it runs and keeps nothing between calls. Main thread only.
struct Shot {
    QImage image;
    double scale = 1;
    // The PNG of `image`, when it was encoded ahead; pngData() then hands it out instead of
    // encoding again.
    std::shared_ptr<const QByteArray> png;
    // The PNG of `image` being encoded off the main thread (by the screenshot route, so that
    // the shot can be offered before it is done); pngData() waits for it.
    QFuture<std::optional<QByteArray>> pendingPng;

    // The PNG of `image` at 72 dpi, at a fast compression (screen content compresses well at
    // low effort); safe on any thread (it reads no preference).
    static std::optional<QByteArray> encodePng(const QImage& image);
    // Whether pngData() can answer without encoding or waiting.
    bool isPngReady() const;

    // PNG of the image at 72 dpi (its size in points equals its size in pixels, whatever the
    // scale); none when it cannot be encoded.
    std::optional<QByteArray> pngData() const;
    // JPEG of quality 90 when "shot.format" is 1 (transparent parts laid on white, since JPEG
    // has no alpha), else pngData(); none when it cannot be encoded.
    std::optional<QByteArray> fileData() const;
    // The same with the format given, reading no preference: safe on any thread.
    std::optional<QByteArray> fileData(bool jpeg) const;

    // "name.format" (default "Снимок {дата} в {время}") filled in for `date` in local time:
    // "{дата}" as yyyy-MM-dd, "{время}" as HH.mm.ss, then "/" → "-" and ":" → ".".
    static QString baseName(const QDateTime& date);
    // baseName of `date`, "@2x" for a shot of scale 2 or more while "name.2x" is on, and
    // ".jpg" when "shot.format" is 1, else ".png". The first form names it for now.
    QString fileName() const;
    QString fileName(const QDateTime& date) const;

    // Puts the shot on the clipboard by "clip.mode": 1 the file of a temporary copy (as a
    // URL); 2 PNG, TIFF and that URL together; any other value the image itself and its
    // PNG, offered at once: a paste that asks for the PNG before its encoding is done waits
    // for it. In modes 1 and 2 the copy is written off the main thread first and offered when
    // it is there. The future ends on the main thread: true once offered; false, with the
    // clipboard left as it was, when there is no image, (modes 1 and 2) the PNG or the
    // temporary copy cannot be made, or a later copy was asked for meanwhile (the later one
    // wins; this one's file is removed).
    // The clipboard holds its temporary copy while it offers it; the copy it offered before
    // is released.
    QFuture<bool> copyToPasteboard() const;

    // The shot this process offers on the clipboard now ("clip.mode" 0, before another
    // program took the clipboard); none otherwise. Main thread. Lets a reader in this process
    // take the shot itself instead of asking the X server for its PNG, which this thread would
    // have to serve, waiting for the encoding.
    static std::optional<Shot> onClipboard();

    // Writes the shot into the screenshot folder (Pictures/Quobix when that cannot be
    // created) under the first free name: "N.ext", "N 2.ext", "N 3.ext" …; never over an
    // existing file or through a symbolic link. With "name.ask" on it opens the save dialog
    // instead and gives none, whatever the user does there. None, after telling the user in
    // an alert, when the file cannot be written.
    std::optional<QString> saveToExport() const;

    // The save dialog, on the screenshot folder with fileName() filled in: window-modal on
    // `window` when given (returns at once), else application-modal in front of every other
    // program (returns when answered). A confirmed file is written, replacing the file there
    // (the dialog asked first); a failure is told to the user in an alert.
    void save(QWidget* window) const;

    // A copy of the shot under fileName() in a folder of its own inside the user's private
    // temporary folder (ShotCopies::write), so that no later shot of the same name replaces it;
    // for dragging out and for the clipboard's file modes. Whoever keeps pointing to it holds
    // it through ShotCopies, else it goes at quit. None when it cannot be written.
    std::optional<QString> temporaryFile() const;
};
