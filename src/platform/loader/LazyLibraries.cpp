// Finds the functions of the libraries the program loads on their first call (the stand-ins
// and the entry: cmake/LazyLibraries.cmake, LazyEntry.S). A library is opened once, when the
// first of its functions is called, from whichever thread calls it.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <dlfcn.h>

extern "C" {
extern void* quobix_lazy_slots[];
extern const char* const quobix_lazy_names[];
extern const unsigned short quobix_lazy_owners[];
extern const char quobix_lazy_libraries[];
extern const unsigned long quobix_lazy_library_count;
void* quobix_lazy_resolve(unsigned long index);
}

namespace {

// The name of library `number`: the names are stored one after another, each ended by a zero.
const char* libraryName(unsigned number)
{
    const char* name = quobix_lazy_libraries;
    for (unsigned i = 0; i < number; ++i)
        name += std::strlen(name) + 1;
    return name;
}

// A library the program was built against and cannot find now: the same as a library missing
// at launch, except that the program got this far. Nothing can be called in its place.
[[noreturn]] void missing(const char* library, const char* function, const char* reason)
{
    std::fprintf(stderr,
        "Quobix: не удалось загрузить %s из библиотеки %s: %s. Переустановите Quobix и библиотеки, "
        "которые ему нужны.\n",
        function, library, reason ? reason : "причина неизвестна");
    std::abort();
}

void* openLibrary(unsigned number, const char* function)
{
    static std::mutex lock;
    static std::vector<void*> handles(quobix_lazy_library_count, nullptr);
    const std::lock_guard<std::mutex> held(lock);
    if (!handles[number]) {
        // Local: the library's names are reached through its handle only, and libraries
        // loaded later do not search it.
        handles[number] = dlopen(libraryName(number), RTLD_NOW | RTLD_LOCAL);
        if (!handles[number])
            missing(libraryName(number), function, dlerror());
    }
    return handles[number];
}

} // namespace

void* quobix_lazy_resolve(unsigned long index)
{
    const char* name = quobix_lazy_names[index];
    const unsigned number = quobix_lazy_owners[index];
    void* function = dlsym(openLibrary(number, name), name);
    if (!function)
        missing(libraryName(number), name, dlerror());
    // Other threads may be jumping through the slot now: they see the entry or the function.
    std::atomic_ref<void*>(quobix_lazy_slots[index]).store(function, std::memory_order_release);
    return function;
}
