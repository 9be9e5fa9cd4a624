#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

// Runs a program to its end: a second copy of this test executable (one test of it) or the
// application itself, sharing this process's HOME and XDG folders.
struct ChildResult {
    bool finished = false; // false: it did not end within the time limit and was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The role a test was started in by runChildTest, or empty in the parent.
QString childRole();

// Runs test `name` ("Suite.Test") of this executable with QUOBIX_CHILD_ROLE=`role`, plus the
// given environment variables (e.g. QT_SCALE_FACTOR=2 for a scale-2 screen).
ChildResult runChildTest(const QString& name, const QString& role, int timeoutMs = 30000,
    const QList<std::pair<QString, QString>>& variables = {});

ChildResult runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    int timeoutMs = 30000);
