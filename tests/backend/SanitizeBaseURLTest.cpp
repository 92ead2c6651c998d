#include "backend/APIConfig.h"

#include <gtest/gtest.h>

namespace vennic {
namespace {

const auto domain = QStringLiteral("vennic.test");

struct Row {
    const char* text; // UTF-8
    bool accepted;
};

class SanitizeBaseURL : public testing::TestWithParam<Row> {};

TEST_P(SanitizeBaseURL, acceptsOnlyHttpsAddressesInsideTheDomain) {
    const QString text = QString::fromUtf8(GetParam().text);
    const auto result = sanitizeBaseURL(text, domain);
    ASSERT_EQ(result.has_value(), GetParam().accepted) << GetParam().text;
    if (!result)
        return;
    EXPECT_EQ(*result, text.trimmed());
    // Whatever is accepted leads inside the domain, by the reading that the wire will use, whatever is appended.
    for (const char* appended : {"", "/api/v1/me.json", "/users/1.json"}) {
        const QUrl url(*result + QLatin1String(appended), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << GetParam().text << appended;
        const QUrl onTheWire = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
        EXPECT_EQ(onTheWire.scheme(), QStringLiteral("https"));
        const QString host = onTheWire.host(QUrl::FullyEncoded);
        EXPECT_TRUE(host == domain || host.endsWith(QChar(u'.') + domain)) << host.toStdString();
    }
}

const Row rows[] = {
    // The domain and what lies below it.
    {"https://vennic.test", true},
    {"https://api.vennic.test", true},
    {"https://a.b.c.vennic.test", true},
    {"https://staging-2.vennic.test/", true},
    {"https://a_b.vennic.test", true},
    {"https://xn--pi-6kc.vennic.test", true},
    // Case, white space around, path, port, query, fragment.
    {"HTTPS://api.vennic.test", true},
    {"hTtPs://API.Vennic.Test/Path", true},
    {"  https://api.vennic.test \n", true},
    {"\thttps://api.vennic.test\r\n", true},
    {"\xC2\xA0https://api.vennic.test\xE2\x80\xA8", true},
    {"https://api.vennic.test/api/v1/", true},
    {"https://api.vennic.test/a/../b", true},
    {"https://api.vennic.test//", true},
    {"https://api.vennic.test/%2e%2e/%00", true},
    {"https://api.vennic.test:8443", true},
    {"https://api.vennic.test:443/x", true},
    {"https://api.vennic.test:", true},
    {"https://api.vennic.test:0", true},
    {"https://api.vennic.test?x=1", true},
    {"https://api.vennic.test/?u=https://evil.test/", true},
    {"https://api.vennic.test#@evil.test", true},
    {"https://api.vennic.test?@evil.test", true},
    {"https://api.vennic.test/@evil.test", true},
    // Somebody's name before the host: it is never sent, and the host stays inside.
    {"https://user@api.vennic.test", true},
    {"https://user:pass@api.vennic.test", true},
    {"https://evil.test:443@api.vennic.test", true},
    // Nothing at all.
    {"", false},
    {" \n\t", false},
    // Another scheme, or none.
    {"http://api.vennic.test", false},
    {"httpss://api.vennic.test", false},
    {"wss://api.vennic.test", false},
    {"ftp://api.vennic.test", false},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"api.vennic.test", false},
    {"//api.vennic.test", false},
    {"https:api.vennic.test", false},
    {"https:/api.vennic.test", false},
    {"https:///api.vennic.test", false},
    {"https://", false},
    {"https:", false},
    // Another domain, or one that only looks alike.
    {"https://evil.test", false},
    {"https://evilvennic.test", false},
    {"https://vennic.test.evil.test", false},
    {"https://api.vennic.test.evil.test", false},
    {"https://vennic.testing", false},
    {"https://test", false},
    {"https://api-vennic.test", false},
    {"https://api.vennic.tes", false},
    // A trailing dot is another host.
    {"https://api.vennic.test.", false},
    {"https://vennic.test./", false},
    {"https://.vennic.test", false},
    {"https://..vennic.test", false},
    // The host hides behind a name, a path, a query or a fragment.
    {"https://api.vennic.test@evil.test", false},
    {"https://api.vennic.test:443@evil.test", false},
    {"https://vennic.test%40evil.test", false},
    {"https://evil.test#@api.vennic.test", false},
    {"https://evil.test?@api.vennic.test", false},
    {"https://evil.test/@api.vennic.test", false},
    {"https://evil.test#.vennic.test", false},
    {"https://a@b@api.vennic.test", false},
    // Backslashes, which some readers take for slashes.
    {"https://evil.test\\@api.vennic.test", false},
    {"https://api.vennic.test\\@evil.test", false},
    {"https://evil.test\\.vennic.test", false},
    {"https:\\\\api.vennic.test", false},
    {"https://api.vennic.test/a\\b", false},
    // Control characters and blanks inside, which some readers drop.
    {"https://api.ven\tnic.test", false},
    {"https://api.vennic.test\n.evil.test", false},
    {"https://evil.test\n@api.vennic.test", false},
    {"https://api.vennic.test\r\nX-Injected: yes", false},
    {"ht\ntps://api.vennic.test", false},
    {"https://evil.test api.vennic.test", false},
    {"https://api.vennic.test/a b", false},
    {"https://us er@api.vennic.test", false},
    {"https://api.vennic.test/\x01", false},
    {"https://api.vennic.test/\x7F", false},
    // Escapes in the host.
    {"https://api%2evennic.test", false},
    {"https://evil.test%2f.vennic.test", false},
    {"https://evil.test%00.vennic.test", false},
    {"https://evil.test%23.vennic.test", false},
    {"https://%76ennic.test", false},
    {"https://api.vennic.test/%zz", false},
    {"https://api.vennic.test/%", false},
    // Letters beyond ASCII that fold into the domain, or don't.
    {"https://\xEF\xBD\x81pi.vennic.test", false},
    {"https://api\xE3\x80\x82vennic.test", false},
    {"https://api.vennic.te\xC5\xBFt", false},
    {"https://\xD0\xB0pi.vennic.test", false},
    {"https://api.v\xD0\xB5nnic.test", false},
    {"https://evil.test\xEF\xBC\x8Fvennic.test", false},
    {"https://evil.test\xE2\x84\x80.vennic.test", false},
    {"https://api.vennic.test/\xC3\xA9", false},
    {"https://api.\xC2\xADvennic.test", false},
    // Ports and addresses.
    {"https://api.vennic.test:99999", false},
    {"https://api.vennic.test:-1", false},
    {"https://api.vennic.test:443:80", false},
    {"https://api.vennic.test:80.evil.test", false},
    {"https://api.vennic.test: 443", false},
    {"https://127.0.0.1", false},
    {"https://2130706433", false},
    {"https://[::1]", false},
    {"https://[api.vennic.test]", false},
    {"https://[::1].vennic.test", false},
    {"https://[::ffff:7f00:1%25vennic.test]", false},
    {"https://api.vennic.test;evil.test", false},
    {"https://api.vennic.test,evil.test", false},
    {"https://*.vennic.test", false},
};

INSTANTIATE_TEST_SUITE_P(Table, SanitizeBaseURL, testing::ValuesIn(rows));

TEST(SanitizeBaseURLEdges, aMissingValueStaysMissing) {
    EXPECT_EQ(sanitizeBaseURL(std::nullopt, domain), std::nullopt);
}

TEST(SanitizeBaseURLEdges, aNulCharacterInsideIsRefused) {
    const QString text = QStringLiteral("https://api.vennic.test") + QChar(u'\0') + QStringLiteral(".evil.test");
    EXPECT_EQ(sanitizeBaseURL(text, domain), std::nullopt);
}

TEST(SanitizeBaseURLEdges, anAddressOfAMegabyteIsRefused) {
    const QString text = QStringLiteral("https://api.vennic.test/") + QString(1024 * 1024, QChar(u'a'));
    EXPECT_EQ(sanitizeBaseURL(text, domain), std::nullopt);
}

TEST(SanitizeBaseURLEdges, anAddressLiteralCanBeTheDomainAndHasNothingBelow) {
    EXPECT_TRUE(sanitizeBaseURL(QStringLiteral("https://127.0.0.1:8443"), QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(sanitizeBaseURL(QStringLiteral("https://localhost:8443"), QStringLiteral("localhost")));
    EXPECT_FALSE(sanitizeBaseURL(QStringLiteral("https://127.0.0.2"), QStringLiteral("127.0.0.1")));
}

} // namespace
} // namespace vennic
