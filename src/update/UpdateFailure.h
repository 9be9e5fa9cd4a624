#pragma once

#include <QString>

// A failed step of an update, as its short failure code: the code is what the user reads in
// the alert (" (код: …)") and what the failure report sends. The codes:
//   "net:<n>"               the download failed on the network (n: the network error number)
//   "http:<status>"         the download was answered with another status than 200
//   "attach:<n>"            the archive did not unpack (1 unreadable, 2 unsafe entry, 3 unwritable)
//   "no_app"                the archive holds no install folder
//   "copy:<n>"              copying beside the install failed (n: the copy tool's exit status)
//   "verify:id"             the unpacked program is another application
//   "verify:version:<v>"    the unpacked program has another version ("?" when none)
//   "verify:sign:1"         the release has no signature; ":2" the signature does not match
//   "<domain>:<n>"          anything else ("file:<errno>", "run:<n>", …)
struct UpdateFailure {
    QString code;

    static UpdateFailure network(int error) { return {QStringLiteral("net:") + QString::number(error)}; }
    static UpdateFailure http(int status) { return {QStringLiteral("http:") + QString::number(status)}; }
    static UpdateFailure file(int error) { return {QStringLiteral("file:") + QString::number(error)}; }
    // The sentence for a code; only its first non-empty piece before ":" matters.
    static QString explain(const QString& code);
    // Whether the code says the download is not the release it claims to be ("verify:…": its
    // signature, its identity or its version): nothing of it may reach the user.
    static bool untrusted(const QString& code);
    // Whether the code says the archive itself is of no use: it did not unpack ("attach:…") or
    // holds no program ("no_app"). Fetched again, it would fail the same way.
    static bool unusable(const QString& code);

    bool operator==(const UpdateFailure&) const = default;
};
