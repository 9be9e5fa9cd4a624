#pragma once

#include <QString>

// A lesson: numbered parts recorded into one folder under "Уроки".
struct Lesson {
    QString folder;
    int parts = 0;
};
