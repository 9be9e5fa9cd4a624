#pragma once

#include "app/base/Result.h"

#include <QUrl>

// The base address of the web service: the preference "server" when it is set, else the
// address this build was made for. The bearer token travels to it, so only https is
// accepted, or plain http to this computer (a local test service).
namespace ServiceAddress {

Result<QUrl> base();
// The same check for any text, for callers that hold one.
Result<QUrl> validate(const QString& text);
// A page of the service: the base with `path` appended as further path components
// ("mac/help", "account").
Result<QUrl> page(const QString& path);
// The built-in address.
QUrl builtIn();

} // namespace ServiceAddress
