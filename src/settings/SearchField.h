#pragma once

#include <QLineEdit>

#include <functional>

// The search field of the shortcuts page: onChange runs on every change of its text.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    std::function<void()> onChange;
};
