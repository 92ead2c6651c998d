#include "Bridge/LocalLLMHandlerFixture.h"
#include "support/LogLines.h"

namespace vennic::test {
namespace {

using namespace std::chrono_literals;

using LocalLLMHandlerLog = LocalLLMHandlerFixture;

TEST_F(LocalLLMHandlerLog, theRequestAndTheFirstTokenAreLogged) {
    const LogLines log;
    world.context.localModel.endpoint = QStringLiteral("http://someone:secret@localhost:8080/v1");
    start(R"({"messages":["secret words"]})");
    ASSERT_TRUE(readUp());
    world.clock.advance(1234ms);
    say(chunks::text("a"));
    say(chunks::text("b"));
    server.end();
    ASSERT_TRUE(ended());
    const auto bytes = world.backend.opened.at(0).body->size();
    EXPECT_EQ(log.matching("[LocalLLM]"),
              (QStringList{QStringLiteral("[LocalLLM] → POST http://localhost:8080/v1/chat/completions "
                                          "model=Qwen/Qwen3-14B-MLX-4bit bytes=%1")
                               .arg(bytes),
                           QStringLiteral("[LocalLLM] ← first-token model=Qwen/Qwen3-14B-MLX-4bit ttft=1.23s")}));
}

TEST_F(LocalLLMHandlerLog, theBodyIsLoggedOnlyWhenAskedForAndCut) {
    const auto loggedBody = [this](const char* value, const QString& body) {
        const LogLines log;
        qputenv("VENNIC_LOCAL_LLM_DEBUG_BODY", value);
        serve(server = HttpStreamScript());
        server.end();
        start(body);
        EXPECT_TRUE(ended());
        qunsetenv("VENNIC_LOCAL_LLM_DEBUG_BODY");
        const QString line = log.matching("→ POST").value(0);
        const qsizetype at = line.indexOf(QLatin1String(" body="));
        return at < 0 ? std::string("-") : line.mid(at + 6).toStdString();
    };
    EXPECT_EQ(loggedBody("0", QStringLiteral("[1]")), "-");
    EXPECT_EQ(loggedBody("1 ", QStringLiteral("[1]")), "-");
    EXPECT_EQ(loggedBody("1", QStringLiteral("[1]")), "[1]");
    const QString whole = u'[' + QString(1498, u' ') + u']';
    EXPECT_EQ(loggedBody("1", whole), whole.toStdString());
    EXPECT_EQ(loggedBody("1", whole + u' '), whole.toStdString() + "…[+1B]");
    EXPECT_EQ(loggedBody("1", whole + QStringLiteral("   ")), whole.toStdString() + "…[+3B]");
    const QString percent = QStringLiteral("[\"%1 %2 %3\"") + QString(1488, u' ') + u']';
    EXPECT_EQ(loggedBody("1", percent), percent.toStdString());
    EXPECT_EQ(loggedBody("1", percent + u' '), percent.toStdString() + "…[+1B]");
}

TEST_F(LocalLLMHandlerLog, whatLooksLikeAPlaceholderIsLoggedAsItIs) {
    const LogLines log;
    server.say(chunks::text("a") + chunks::done());
    start(R"({"model":"a/%1%2%3"})");
    ASSERT_TRUE(ended());
    const auto bytes = world.backend.opened.at(0).body->size();
    EXPECT_EQ(log.matching("[LocalLLM]"),
              (QStringList{
                  QStringLiteral("[LocalLLM] → POST http://localhost:8080/v1/chat/completions model=a/%1%2%3 bytes=") +
                      QString::number(bytes),
                  QStringLiteral("[LocalLLM] ← first-token model=a/%1%2%3 ttft=0.00s")}));
}

TEST_F(LocalLLMHandlerLog, aModelsNameMakesNoLineOfItsOwnInTheLog) {
    const LogLines log;
    server.end();
    start(R"({"model":"a/b\n[LocalLLM] forged\u001b[31m"})");
    ASSERT_TRUE(ended());
    const QString line = log.matching("→ POST").value(0);
    EXPECT_FALSE(line.contains(u'\n') || line.contains(QChar(0x1b))) << line.toStdString();
}

} // namespace
} // namespace vennic::test
