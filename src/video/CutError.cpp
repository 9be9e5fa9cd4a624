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
    case Kind::unnamed:
        return QStringLiteral("Ролик собран, но назвать его не удалось: ") + reason
            + QStringLiteral(". Он лежит в скрытом файле «") + file + QStringLiteral("»");
    case Kind::exportFailed:
        break;
    }
    return QStringLiteral("Не удалось собрать ролик: ") + reason;
}
