#pragma once

// The one process-wide instance of a service, created on first use. Tests may put a
// replacement in its place (and nullptr back); nothing else does.
template <class T>
class SharedInstance {
public:
    static T& get()
    {
        if (replacement)
            return *replacement;
        static T instance;
        return instance;
    }
    static void replace(T* instance) { replacement = instance; }

private:
    static inline T* replacement = nullptr;
};
