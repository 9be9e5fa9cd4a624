// The service address receives the sign-in token, so it must never be plain http to
// another computer.
#include "cloud/ServiceAddress.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"

#include <gtest/gtest.h>

TEST(ServiceAddressCheck, AcceptsOnlyHttpsOrLoopbackHttp)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://quobix.example/", true},
        {"https://quobix.example:8443/base/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost:9000", true},
        {"http://[::1]:9000/", true},
        {"http://quobix.example/", false},
        {"http://10.0.0.5/", false},
        {"ftp://quobix.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://user:secret@quobix.example/", false},
        {"quobix.example", false},
        {"", false},
    };
    for (auto [text, accepted] : cases) {
        const Result<QUrl> result = ServiceAddress::validate(QString::fromUtf8(text));
        EXPECT_EQ(result.ok(), accepted) << text;
        if (!result.ok())
            EXPECT_FALSE(result.error().message.isEmpty());
    }
}

TEST(ServiceAddressCheck, PreferenceOverridesTheBuiltInAddress)
{
    PrefStore& prefs = PrefStore::shared();
    prefs.remove(PrefKey::server);
    ASSERT_TRUE(ServiceAddress::base().ok());
    EXPECT_EQ(ServiceAddress::base().value(), ServiceAddress::builtIn());
    EXPECT_EQ(ServiceAddress::builtIn().scheme(), QStringLiteral("https"));

    prefs.set(PrefKey::server, QStringLiteral("http://127.0.0.1:8765/"));
    ASSERT_TRUE(ServiceAddress::base().ok());
    EXPECT_EQ(ServiceAddress::base().value().port(), 8765);

    prefs.set(PrefKey::server, QStringLiteral("http://evil.example/"));
    ASSERT_FALSE(ServiceAddress::base().ok());
    EXPECT_TRUE(ServiceAddress::base().error().message.contains(QStringLiteral("https://")));
    prefs.remove(PrefKey::server);
}

TEST(ServiceAddressCheck, PagesAppendToTheBasePath)
{
    PrefStore& prefs = PrefStore::shared();
    const std::pair<const char*, const char*> cases[] = {
        {"https://quobix.example", "https://quobix.example/mac/help"},
        {"https://quobix.example/", "https://quobix.example/mac/help"},
        {"https://quobix.example/base", "https://quobix.example/base/mac/help"},
        {"http://127.0.0.1:8765/base/", "http://127.0.0.1:8765/base/mac/help"},
    };
    for (auto [server, help] : cases) {
        prefs.set(PrefKey::server, QString::fromUtf8(server));
        const Result<QUrl> page = ServiceAddress::page(QStringLiteral("mac/help"));
        ASSERT_TRUE(page.ok()) << server;
        EXPECT_EQ(page.value().toString(), QString::fromUtf8(help));
    }
    prefs.set(PrefKey::server, QStringLiteral("http://quobix.example/"));
    EXPECT_FALSE(ServiceAddress::page(QStringLiteral("mac/help")).ok());
    prefs.remove(PrefKey::server);
}
