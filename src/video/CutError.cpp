#include "video/CutError.h"

QString CutError::message() const
{
    switch (kind) {
    case Kind::noVideo:
        return QStringLiteral("В этом файле нет видео");
    case Kind::unreadable:
        return QStringLiteral("Не удалось открыть файл: ") + reason;
    case Kind::cancelled:
        return QStringLiteral("Не удалось собрать ролик: сборка отменена");
    case Kind::exportFailed:
        break;
    }
    return QStringLiteral("Не удалось собрать ролик: ") + reason;
}
