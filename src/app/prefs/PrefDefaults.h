#pragma once

#include <span>

// Stored types of the registered preferences.
enum class PrefType { Bool, Int, String };

// One registered default. Only the field of the entry's type is meaningful.
struct PrefDefault {
    const char* key;
    PrefType type;
    bool boolValue;
    long long intValue;
    const char* stringValue; // UTF-8
};

// The one table of registered defaults.
namespace PrefDefaults {
std::span<const PrefDefault> recording(); // registered first
std::span<const PrefDefault> others();
} // namespace PrefDefaults
