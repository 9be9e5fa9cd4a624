#include "settings/SearchField.h"

SearchField::SearchField(QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("Поиск"));
    setClearButtonEnabled(true);
    setAccessibleName(QStringLiteral("Поиск"));
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (onChange)
            onChange();
    });
}
