#include "app/Entry.h"

#include <QApplication>

namespace Entry {

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    return 0;
}

} // namespace Entry
