#include "backend/APIService.h"

#include "backend/APIConfig.h"
#include "base/Json.h"
#include "support/Await.h"
#include "support/ScriptedBackend.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vennic {
namespace {

using namespace std::chrono_literals;

struct Service : testing::Test, test::ScriptedBackend {
    const APIService::BridgeHeaders headers{{"X-Bridge-Device-Id", "D"}, {"X-Bridge-Device-Nickname", ""}};

    APIService api(std::optional<SecretText> token = SecretText{"tok"}) { return {http, config, token, headers}; }
    const HttpRequest& sent() { return transport.requests.at(0); }

    /// The error of `task`, as "http 500 text", "notAuthenticated", "decoding", "transport N" or its description.
    template <class T>
    static QString failure(Task<T> task) {
        try {
            test::await(std::move(task));
        } catch (const APIError& error) {
            switch (error.kind()) {
            case APIError::Case::http:
                return QStringLiteral("http %1 %2")
                    .arg(error.status())
                    .arg(error.message().value_or(QStringLiteral("-")));
            case APIError::Case::notAuthenticated:
                return QStringLiteral("notAuthenticated");
            case APIError::Case::decoding:
                return QStringLiteral("decoding");
            }
        } catch (const TransportError& error) {
            return QStringLiteral("transport %1").arg(static_cast<int>(error.fault()));
        } catch (const DecodingError&) {
            return QStringLiteral("decoder");
        }
        return QStringLiteral("none");
    }
    static QString transportFailure(TransportFault fault) {
        return QStringLiteral("transport %1").arg(static_cast<int>(fault));
    }
    /// Each operation that carries the token, by name.
    std::vector<std::pair<const char*, std::function<QString()>>> signedInCalls(std::optional<SecretText> token) {
        return {
            {"revoke", [=, this] { return failure(api(token).revokeCurrentSession()); }},
            {"poll", [=, this] { return failure(api(token).pollBridgeTask(25)); }},
            {"success",
             [=, this] { return failure(api(token).reportBridgeTaskSuccess(QStringLiteral("t"), BridgeOkResult{})); }},
            {"error", [=, this] { return failure(api(token).reportBridgeTaskError(QStringLiteral("t"), {})); }},
            {"stream", [=, this] { return failure(api(token).reportBridgeTaskStream(QStringLiteral("t"), {})); }}};
    }
    static std::optional<QByteArray> headerOf(const HttpRequest& request, const char* name) {
        for (const auto& header : request.headers)
            if (header.name == name)
                return header.value;
        return std::nullopt;
    }
};

TEST_F(Service, withoutATokenNothingReachesTheNetwork) {
    for (const auto& token : {std::optional<SecretText>{}, std::optional<SecretText>{SecretText{}}})
        for (const auto& [name, call] : signedInCalls(token))
            EXPECT_EQ(call(), QStringLiteral("notAuthenticated")) << name;
    EXPECT_EQ(failure(api(std::nullopt).reportBridgeTaskError(QStringLiteral("a b"), {})),
              QStringLiteral("notAuthenticated"));
    EXPECT_TRUE(transport.requests.empty());
}

TEST_F(Service, aTokenOfSpacesIsAToken) {
    transport.answerWith(204);
    EXPECT_EQ(failure(api(SecretText{"  "}).revokeCurrentSession()), QStringLiteral("none"));
    EXPECT_EQ(sent().secretHeaders.at(0).value, SecretText{"  "});
}

TEST_F(Service, revokeCarriesTheTokenAndNothingElse) {
    transport.answerWith(200, "whatever");
    test::await(api().revokeCurrentSession());
    EXPECT_EQ(sent().method, "DELETE");
    EXPECT_EQ(sent().url.toEncoded(), "https://api.vennic.test/api/v1/session");
    EXPECT_TRUE(sent().headers.empty());
    ASSERT_EQ(sent().secretHeaders.size(), 1U);
    EXPECT_EQ(sent().secretHeaders[0].name, "X-User-Token");
    EXPECT_EQ(sent().secretHeaders[0].value, SecretText{"tok"});
    EXPECT_EQ(sent().body, std::nullopt);
    EXPECT_EQ(sent().timeout, 15s);
}

TEST_F(Service, thePollCarriesTheTokenAndTheDeviceHeaders) {
    transport.answerWith(204);
    EXPECT_EQ(test::await(api().pollBridgeTask(25)), std::nullopt);
    EXPECT_EQ(sent().method, "GET");
    EXPECT_EQ(sent().url.toEncoded(), "https://api.vennic.test/api/v1/bridge/tasks/next?wait=25");
    EXPECT_EQ(sent().headers, headers);
    EXPECT_EQ(sent().secretHeaders.size(), 1U);
    EXPECT_EQ(sent().body, std::nullopt);
    EXPECT_EQ(sent().timeout, 35s);
}

TEST_F(Service, theTimeOutOfAPollFollowsWhatWasAskedAndTheAddressIsClamped) {
    for (const auto& [wait, timeout] :
         std::vector<std::pair<qint64, std::chrono::seconds>>{{100, 110s}, {0, 10s}, {-20, 1s}, {30, 40s}}) {
        transport.requests.clear();
        transport.answerWith(204);
        test::await(api().pollBridgeTask(wait));
        EXPECT_EQ(sent().timeout, timeout);
    }
}

TEST_F(Service, aPolledTaskIsDecoded) {
    transport.answerWith(200, R"({"id":"t1","kind":"search","args":{"query":"facture"}})");
    const auto task = test::await(api().pollBridgeTask(25));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->id, QStringLiteral("t1"));
    EXPECT_EQ(task->kind, BridgeTaskKind::search);
}

TEST_F(Service, aPollThatIsNoTaskPassesTheDecodersErrorOn) {
    for (const QByteArray body : {"", "[]", "{}", "<html>", R"({"id":"t","kind":"format_disk","args":{}})"}) {
        transport.answerWith(200, body);
        EXPECT_EQ(failure(api().pollBridgeTask(25)), QStringLiteral("decoder")) << body.constData();
    }
    // An empty success that isn't a 204 is no task either.
    transport.answerWith(205);
    EXPECT_EQ(failure(api().pollBridgeTask(25)), QStringLiteral("decoder"));
}

TEST_F(Service, anUpdateIsAPatchOfTheTaskWithOneEnvelope) {
    transport.answerWith(200);
    test::await(api().reportBridgeTaskError(QStringLiteral("t-9"), QStringLiteral("Introuvable")));
    EXPECT_EQ(sent().method, "PATCH");
    EXPECT_EQ(sent().url.toEncoded(), "https://api.vennic.test/api/v1/bridge/tasks/t-9");
    const std::vector<HttpHeader> expected{
        {"Content-Type", "application/json"}, {"X-Bridge-Device-Id", "D"}, {"X-Bridge-Device-Nickname", ""}};
    EXPECT_EQ(sent().headers, expected);
    EXPECT_EQ(sent().body, encodeBridgeErrorBody(QStringLiteral("Introuvable")));
    EXPECT_EQ(sent().timeout, 15s);
}

TEST_F(Service, theThreeUpdatesCarryTheirEnvelopes) {
    const BridgeOkResult result{.ok = true, .error = std::nullopt};
    for (int i = 0; i < 2; ++i)
        transport.answerWith(204);
    test::await(api().reportBridgeTaskSuccess(QStringLiteral("t"), result));
    test::await(api().reportBridgeTaskStream(QStringLiteral("t"), QStringLiteral("bon")));
    EXPECT_EQ(transport.requests.at(0).body, encodeBridgeSuccessBody(result));
    EXPECT_EQ(transport.requests.at(1).body, encodeBridgeStreamBody(QStringLiteral("bon")));
}

TEST_F(Service, everyStatusFrom200To299IsASuccessOfAnUpdate) {
    for (const int status : {200, 201, 204, 299}) {
        transport.answerWith(status, "not json");
        EXPECT_EQ(failure(api().reportBridgeTaskError(QStringLiteral("t"), {})), QStringLiteral("none")) << status;
    }
}

TEST_F(Service, everyOtherStatusFailsWithTheWholeBody) {
    for (const int status : {100, 199, 300, 302, 304, 400, 403, 404, 413, 500, 503}) {
        for (const auto& [name, call] : signedInCalls(SecretText{"tok"})) {
            transport.answerWith(status, R"({"error":"x"})");
            EXPECT_EQ(call(), QStringLiteral(R"(http %1 {"error":"x"})").arg(status)) << name;
        }
    }
}

TEST_F(Service, aBodyThatIsNotTextGivesNoMessage) {
    for (const auto& [name, call] : signedInCalls(SecretText{"tok"})) {
        transport.answerWith(500, "\xff\xfe");
        EXPECT_EQ(call(), QStringLiteral("http 500 -")) << name;
    }
}

TEST_F(Service, anAnswerThatIsNotHttpIsADecodingFailure) {
    for (const auto& [name, call] : signedInCalls(SecretText{"tok"})) {
        transport.answerWith(HttpResponse{});
        EXPECT_EQ(call(), QStringLiteral("decoding")) << name;
    }
}

TEST_F(Service, aFailureOfTheTransportIsPassedOnAndNothingIsRetried) {
    for (const auto fault : {TransportFault::noNetwork, TransportFault::timedOut, TransportFault::tlsRefused,
                             TransportFault::cutOff, TransportFault::tooLarge}) {
        for (const auto& [name, call] : signedInCalls(SecretText{"tok"})) {
            transport.requests.clear();
            transport.failWith(fault);
            EXPECT_EQ(call(), transportFailure(fault)) << name;
            EXPECT_EQ(transport.requests.size(), 1U) << name;
        }
    }
}

TEST_F(Service, a401IsAnnouncedAndFailsTheCallAsWell) {
    for (const auto& [name, call] : signedInCalls(SecretText{"tok"})) {
        authFailures = 0;
        transport.answerWith(401, "dead");
        EXPECT_EQ(call(), QStringLiteral("http 401 dead")) << name;
        EXPECT_EQ(authFailures, 1) << name;
    }
}

TEST_F(Service, aTaskIdThatCannotStandInAnAddressFailsWithoutSending) {
    for (const char* id : {"a b", "a\nb", "a\r\nX-Injected: yes", "%zz", "a\\..\\b"}) {
        EXPECT_EQ(failure(api().reportBridgeTaskError(QString::fromUtf8(id), {})),
                  transportFailure(TransportFault::badRequest))
            << id;
    }
    EXPECT_EQ(failure(api().reportBridgeTaskError(QString(1024 * 1024, QChar(u'a')), {})),
              transportFailure(TransportFault::badRequest));
    EXPECT_TRUE(transport.requests.empty());
}

TEST_F(Service, aHostileTaskIdStaysAtTheBackend) {
    for (const char* id : {"../../../x", "//evil.test/", "@evil.test", "?x", "#x", ":1@evil.test"}) {
        transport.requests.clear();
        transport.answerWith(200);
        test::await(api().reportBridgeTaskError(QString::fromUtf8(id), {}));
        EXPECT_EQ(sent().url.scheme(), QStringLiteral("https")) << id;
        EXPECT_EQ(sent().url.authority(), QStringLiteral("api.vennic.test")) << id;
    }
}

TEST_F(Service, theNameInAnOverriddenAddressIsNeverSent) {
    store.set(QStringLiteral("apiBaseURL"), QStringLiteral("https://user:pass@staging.vennic.test"));
    transport.answerWith(204);
    transport.answerWith(204);
    test::await(api().revokeCurrentSession());
    test::await(api().reportBridgeTaskError(QStringLiteral("t"), {}));
    EXPECT_EQ(transport.requests.at(0).url.toEncoded(), "https://staging.vennic.test/api/v1/session");
    EXPECT_EQ(transport.requests.at(1).url.toEncoded(), "https://staging.vennic.test/api/v1/bridge/tasks/t");
}

TEST_F(Service, theCallOutlivesTheValueItWasMadeFrom) {
    transport.answerWith(204);
    auto task = api().revokeCurrentSession();
    test::await(std::move(task));
    EXPECT_EQ(sent().secretHeaders.at(0).value, SecretText{"tok"});
}

struct Pairing : Service {
    auto claim(const char* code = "ABCD2345") {
        return APIService::claimPairing(http, config, QString::fromUtf8(code));
    }
};

TEST_F(Pairing, theClaimSendsTheCodeAsGivenWithoutAToken) {
    transport.answerWith(200, R"({"user_token":"tok","email":"a@b.c"})");
    const auto answer = test::await(claim(" ab\"é "));
    EXPECT_EQ(answer.user_token, SecretText{"tok"});
    EXPECT_EQ(answer.email, QStringLiteral("a@b.c"));
    EXPECT_EQ(sent().method, "POST");
    EXPECT_EQ(sent().url.toEncoded(), "https://api.vennic.test/api/v1/pairings/claim");
    EXPECT_TRUE(sent().secretHeaders.empty());
    const std::vector<HttpHeader> expected{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    EXPECT_EQ(sent().headers, expected);
    EXPECT_EQ(sent().timeout, 20s);
    const QJsonObject body = QJsonDocument::fromJson(*sent().body).object();
    EXPECT_EQ(body, (QJsonObject{{QStringLiteral("pairing_code"), QStringLiteral(" ab\"é ")},
                                 {QStringLiteral("client_kind"), QStringLiteral("mac")}}));
}

TEST_F(Pairing, aRefusalTellsTheErrorOfItsBody) {
    transport.answerWith(422, R"({"error":"code expiré"})");
    try {
        test::await(claim());
        FAIL();
    } catch (const APIError& error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Erreur HTTP 422 : code expiré"));
    }
}

TEST_F(Pairing, aPageOfAnErrorBecomesTheMessage) {
    transport.answerWith(500, "<html>Oups</html>");
    EXPECT_EQ(failure(claim()), QStringLiteral("http 500 <html>Oups</html>"));
    transport.answerWith(500, R"({"error":""})");
    EXPECT_EQ(failure(claim()), QStringLiteral("http 500 "));
    transport.answerWith(500, "\xff");
    EXPECT_EQ(failure(claim()), QStringLiteral("http 500 -"));
}

TEST_F(Pairing, a401IsAWrongCodeAndIsNotAnnounced) {
    transport.answerWith(401, R"({"error":"code inconnu"})");
    EXPECT_EQ(failure(claim()), QStringLiteral("http 401 code inconnu"));
    EXPECT_EQ(authFailures, 0);
}

TEST_F(Pairing, statusesOutsideTheSuccessesFail) {
    for (const int status : {199, 300, 302, 304}) {
        transport.answerWith(status, R"({"user_token":"tok","email":"a@b.c"})");
        EXPECT_TRUE(failure(claim()).startsWith(QStringLiteral("http %1").arg(status)));
    }
}

TEST_F(Pairing, anAnswerThatIsNotHttpIsADecodingFailure) {
    transport.answerWith(HttpResponse{});
    EXPECT_EQ(failure(claim()), QStringLiteral("decoding"));
}

TEST_F(Pairing, anAnswerWithoutBothFieldsPassesTheDecodersErrorOn) {
    for (const QByteArray body : {"", "[]", "nope", "{}", R"({"user_token":"t"})", R"({"email":"e"})",
                                  R"({"user_token":5,"email":"e"})", R"({"user_token":null,"email":"e"})"}) {
        transport.answerWith(200, body);
        EXPECT_EQ(failure(claim()), QStringLiteral("decoder")) << body.constData();
    }
    transport.answerWith(204);
    EXPECT_EQ(failure(claim()), QStringLiteral("decoder"));
}

TEST_F(Pairing, aFailureOfTheTransportIsPassedOnAndNotRetried) {
    transport.failWith(TransportFault::cutOff);
    EXPECT_EQ(failure(claim()), transportFailure(TransportFault::cutOff));
    EXPECT_EQ(transport.requests.size(), 1U);
}

} // namespace
} // namespace vennic
