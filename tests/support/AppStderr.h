#pragma once

#include <QByteArray>
#include <QStringList>

// The lines of the application's standard error that are not known noise of Qt, X or the test
// desktop. A desktop test that starts the real binary expects none: a new warning is a fault
// to look at, not a line to scroll past.
QStringList unexpectedWarnings(const QByteArray& err);
