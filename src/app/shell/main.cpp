#include "app/shell/Entry.h"

int main(int argc, char** argv)
{
    return Entry::run(argc, argv);
}
