#pragma once

#include "app/base/Result.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class SecretStore;

// The service token in the user's keyring: one secret, service "ru.quobix.mac", key "token",
// with an in-memory copy for the rest of the run. Keyring work goes through one first-in
// first-out queue; the copy changes at once on `set`, so a `token()` asked for after a `set`
// sees the new value even while the keyring write is still pending. Main thread only.
namespace Keychain {

inline constexpr char service[] = "ru.quobix.mac";
inline constexpr char key[] = "token";

// The stored token, or none. The first call reads the keyring; later calls answer from the
// copy. A keyring that cannot be read (locked, not running yet) is a failure, not "no
// token": it is asked three times, a second apart, and the copy stays unread, so the next
// call asks again.
QCoro::Task<Result<std::optional<QString>>> token();

// Replaces (or, with none, deletes) the stored token; returns at once. `stored`, when given,
// is called once the keyring has done it, with false when the keyring refused.
void set(const std::optional<QString>& value, std::function<void(bool stored)> stored = {});

// Tests: the keyring to use (nullptr: the desktop's); also forgets the in-memory copy.
void useStore(SecretStore* store);

} // namespace Keychain
