/*
 * Starts the program with the built-in update key.
 */
#include "app/shell/Entry.h"
#include "update/UpdateKey.h"

int main(int argc, char** argv)
{
    return Entry::run(argc, argv, UpdateKey::builtIn());
}
