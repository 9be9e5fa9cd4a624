#include "platform/MemoryTrim.h"

#include <malloc.h>

void MemoryTrim::releaseFreed()
{
    malloc_trim(0);
}
