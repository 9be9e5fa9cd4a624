#pragma once

#include <QString>

// Why a media job did not finish: a short Russian reason, lower case, to be put after a
// sentence of the caller's ("Не удалось собрать ролик: " …). Cancelling is kept apart from
// failing.
struct MediaError {
    enum class Kind { failed, cancelled };
    Kind kind = Kind::failed;
    QString reason;

    static MediaError failed(QString reason) { return {Kind::failed, std::move(reason)}; }
    static MediaError cancelled() { return {Kind::cancelled, QStringLiteral("сборка отменена")}; }
    bool isCancelled() const { return kind == Kind::cancelled; }
};
