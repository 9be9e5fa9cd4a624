#pragma once

#include <QStringList>

#include <functional>

class Alert;

// While it lives, answers every alert the code under test shows: each is written down as
// "message | informative | buttons", handed to `onShown` when given, and answered with the
// next of `answers` (a button title; none left or no matching button closes it).
class AlertAnswers {
public:
    explicit AlertAnswers(std::function<void(Alert&)> onShown = {});
    ~AlertAnswers();
    AlertAnswers(const AlertAnswers&) = delete;
    AlertAnswers& operator=(const AlertAnswers&) = delete;

    QStringList shown;
    QStringList answers;

private:
    std::function<void(Alert&)> onShown;
};
