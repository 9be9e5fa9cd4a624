#pragma once

#include <QString>

// An error of the web service or of talking to it, with the Russian message the user sees.
// The self-updater reuses `server` and `network` for its own failures.
class CloudError {
public:
    enum class Kind {
        server,
        tooLong,
        notSignedIn,
        badEmail,
        rateLimit,
        mailFailed,
        expired,
        tooBig,
        dayLimit,
        network,
        quotaVideos,
        quotaStorage,
    };

    // `text`: "bad_json", "bad_part", "empty_file", a decimal HTTP status or the service's
    // own error key.
    static CloudError server(const QString& text) { return CloudError(Kind::server, text, 0); }
    static CloudError tooLong(int minutes) { return CloudError(Kind::tooLong, {}, minutes); }
    static CloudError notSignedIn() { return CloudError(Kind::notSignedIn); }
    static CloudError badEmail() { return CloudError(Kind::badEmail); }
    static CloudError rateLimit() { return CloudError(Kind::rateLimit); }
    static CloudError mailFailed() { return CloudError(Kind::mailFailed); }
    static CloudError expired() { return CloudError(Kind::expired); }
    static CloudError tooBig() { return CloudError(Kind::tooBig); }
    static CloudError dayLimit() { return CloudError(Kind::dayLimit); }
    static CloudError network() { return CloudError(Kind::network); }
    static CloudError quotaVideos() { return CloudError(Kind::quotaVideos); }
    static CloudError quotaStorage() { return CloudError(Kind::quotaStorage); }

    Kind kind() const { return m_kind; }
    // The payload of `server`; empty for the other kinds.
    const QString& text() const { return m_text; }
    // The payload of `tooLong`; 0 for the other kinds.
    int minutes() const { return m_minutes; }

    // The message shown to the user.
    QString message() const;

    bool operator==(const CloudError& other) const = default;

private:
    explicit CloudError(Kind kind, QString text = {}, int minutes = 0)
        : m_kind(kind)
        , m_text(std::move(text))
        , m_minutes(minutes)
    {
    }

    Kind m_kind;
    QString m_text;
    int m_minutes;
};
