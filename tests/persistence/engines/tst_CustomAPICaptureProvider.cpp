/*
 * Runs CustomAPICaptureProvider through real HTTP requests to a scripted loopback server and
 * checks both what goes out on the wire and what comes back as candidates, text or error codes. A
 * test gives the server a reply or a responder for one path, builds an engine whose base URL leads
 * to that path, makes a call, then reads the server's request log. One server serves the whole
 * class and its log keeps growing, so tests use a path of their own and count requests from a size
 * noted beforehand. Both wire protocols are covered, chat completions and Messages, which differ
 * in path, key header and body. What the engine learns from a refusal lives in the engine object,
 * so tests of that behaviour reuse one engine for two captures.
 */
#include "capture/ParseCancelledError.h"
#include "engines/CustomAPICaptureProvider.h"
#include "engines/NetworkModelAPITransport.h"
#include "planning/CodexCapturePlanValidationError.h"
#include "planning/CodexCapturePlanValidator.h"
#include "planning/CodexCapturePromptBuilder.h"
#include "support/CanonicalJson.h"

#include "core/planning/PlanFixtures.h"
#include "persistence/engines/LoopbackHTTPServer.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace PlanFixtures;

// QTest data tables carry their values in QVariant, so the column types used by the row tests are
// declared as metatypes. The macro has to stand outside any namespace, and before the first
// addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(ModelAPIProviderKind)
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Six characters of one UTF-16 unit each, so size() equals the number of characters here. The
// character limit test relies on that when it pads this text.
const QString rawText = u"给客户发报价"_s;
// One fixed key for all configurations, so that a test can compare the header that carries it
// exactly.
const QString apiKey = u"sk-provider-7"_s;

// The smallest plan the tests need: one object and nothing in the first list. Tests that expect a
// candidate list of size 1 depend on this count, so adding an object here breaks them.
CodexCapturePlan notePlan() {
    return plan({}, {object(u"n1"_s, u"note"_s, u"发报价"_s, rawText)});
}
// Compact output puts the plan on one line without padding. The cut reply test takes the first 40
// characters of this text and counts on them being an unfinished object.
QString planText(const CodexCapturePlan& plan) {
    return QString::fromUtf8(QJsonDocument(plan.toJson()).toJson(QJsonDocument::Compact));
}

// -1: no error; otherwise the provider error's code.
int errorOf(const std::function<void()>& call, int* status = nullptr) {
    // Just the provider's own error type is turned into a number. Cancellation, validation errors
    // and anything else pass through, so a test that uses this helper fails on them instead of
    // mistaking them for a code.
    try {
        call();
        return -1;
    } catch (const CustomAPICaptureProviderError& error) {
        // Written when a provider error is caught and at no other time, so a caller that starts
        // its variable at 0 still sees 0 after a successful call.
        if (status)
            *status = error.status();
        return error.code();
    }
}

} // namespace

// The engine against an HTTP server of the test's own on loopback.
class TestCustomAPICaptureProvider : public QObject {
    Q_OBJECT

    LoopbackHTTPServer server;

    // The model name has blanks around it on purpose. The request tests expect it back with those
    // blanks, which shows that the engine sends the name as configured and does not trim it.
    ModelAPIConfiguration configuration(ModelAPIProviderKind kind, const QString& base) const {
        return {kind, server.url(base), u" m-1 "_s, apiKey};
    }
    // A short timeout only where a row waits for it, so a loaded machine
    // does not time out the others.
    CustomAPICaptureProvider provider(const std::optional<ModelAPIConfiguration>& configuration,
                                      std::chrono::milliseconds timeout = 20s) const {
        // The lambda holds its own copy of the configuration, so the engine stays usable after the
        // caller's object is gone. The timeout belongs to the transport, and an engine gets a new
        // transport here, so rows with different timeouts do not affect one another.
        return CustomAPICaptureProvider([configuration] { return configuration; },
                                        std::make_shared<NetworkModelAPITransport>(timeout));
    }
    // Asks the configuration for the path rather than spelling it out, so the route matches
    // whatever the protocol appends: base /chat/v1 gives /chat/v1/chat/completions, while base
    // /msg gives /msg/v1/messages.
    QString endpointPath(ModelAPIProviderKind kind, const QString& base) const {
        return configuration(kind, base).endpointURL().path();
    }

private slots:
    void notConfiguredSendsNothing_data() {
        // The number is an index into the sources array of the test function, so rows and array
        // entries must stay in the same order.
        QTest::addColumn<int>("variant");
        QTest::newRow("none") << 0;
        QTest::newRow("blank model") << 1;
        QTest::newRow("plain http to a remote host") << 2;
        QTest::newRow("the keychain cannot be read") << 3;
    }
    void notConfiguredSendsNothing() {
        QFETCH(int, variant);
        ModelAPIConfiguration blank = configuration(ModelAPIProviderKind::openAICompatible, u"/nc/v1"_s);
        blank.model = u" \n"_s;
        ModelAPIConfiguration remote = configuration(ModelAPIProviderKind::openAICompatible, u"/nc/v1"_s);
        remote.baseURL = QUrl(u"http://example.com/v1"_s);
        // Four ways to have no usable configuration: none at all, a model of nothing but
        // whitespace, plain http to a host that is not loopback, and a source that throws. The
        // engine has to treat the exception as not configured too; if it escaped from
        // availability(), the test would fail there.
        const CustomAPICaptureProvider::ConfigurationProvider sources[] = {
            [] { return std::optional<ModelAPIConfiguration>(); },
            [blank] { return std::optional(blank); },
            [remote] { return std::optional(remote); },
            []() -> std::optional<ModelAPIConfiguration> { throw std::runtime_error("locked"); },
        };
        CustomAPICaptureProvider engine(sources[variant]);
        // Other tests may already have filled the shared log, so the check below compares with
        // this size and not with zero.
        const auto before = server.requests().size();
        QCOMPARE(engine.availability({}), CaptureCandidateProviderAvailability::notConfigured);
        QCOMPARE(engine.configurationSummary(), std::nullopt);
        QCOMPARE(errorOf([&] { engine.sendTestMessage(); }), CustomAPICaptureProviderError::notConfigured);
        QCOMPARE(errorOf([&] { engine.provideCandidates(capture(rawText), context(), {}, 0, {}); }),
                 CustomAPICaptureProviderError::notConfigured);
        QCOMPARE(server.requests().size(), before);
    }

    void chatCompletionsRequest() {
        const auto config = configuration(ModelAPIProviderKind::openAICompatible, u"/chat/v1"_s);
        // The plan comes wrapped in a Markdown fence, so the comparison below also covers taking
        // the fence off.
        server.route("/chat/v1/chat/completions",
                     {200, {}, chatReply(u"```json\n"_s + planText(notePlan()) + u"\n```"_s)});
        auto engine = provider(config);
        QCOMPARE(engine.availability({}), CaptureCandidateProviderAvailability::available);
        QCOMPARE(engine.configurationSummary(), config.summaryLabel());

        const auto result = engine.provideCandidates(capture(rawText), context(), {}, 1, {});
        // The expected value is the same plan passed straight to the validator. Equality therefore
        // means that the trip through JSON, fence and HTTP neither lost nor added anything.
        QCOMPARE(result, CodexCapturePlanValidator::validate(notePlan(), capture(rawText), context()));

        const RecordedRequest sent = server.requests().constLast();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.headers.value("authorization"), "Bearer " + apiKey.toUtf8());
        QCOMPARE(sent.headers.value("content-type"), "application/json");
        // The key travels in one header per protocol. Here it is the bearer header, and the
        // Messages header must be absent; messagesRequest checks the reverse.
        QVERIFY(!sent.headers.contains("x-api-key"));
        // The whole body is compared as one object, so an extra field fails the test just as a
        // missing one does, while the order of the keys does not matter. The prompt is built with
        // the same final argument, 1, that was passed to provideCandidates.
        const QJsonObject expected{
            {u"model"_s, u" m-1 "_s},
            {u"stream"_s, false},
            {u"response_format"_s,
             QJsonObject{{u"type"_s, u"json_schema"_s},
                         {u"json_schema"_s, QJsonObject{{u"name"_s, u"ambrel_capture_plan"_s},
                                                        {u"schema"_s, CodexCapturePromptBuilder::schema()}}}}},
            {u"messages"_s,
             QJsonArray{QJsonObject{{u"role"_s, u"system"_s},
                                    {u"content"_s, CustomAPICaptureProvider::captureSystemText()}},
                        QJsonObject{{u"role"_s, u"user"_s},
                                    {u"content"_s, CodexCapturePromptBuilder::prompt(capture(rawText),
                                                                                     context(), {}, 1)}}}},
        };
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(), expected);
    }

    // A server that constrains its output to the schema it is given, as
    // self-hosted model servers do: it checks that the request carries the
    // plan's schema (as the response format and in the system text) and that
    // the user message is the prompt byte for byte, and answers only with a
    // plan that follows the schema.
    void schemaGoesWithEveryCaptureRequest() {
        const auto config = configuration(ModelAPIProviderKind::openAICompatible, u"/schema/v1"_s);
        const QString prompt = CodexCapturePromptBuilder::prompt(capture(rawText), context(), {}, 0);
        const QByteArray schemaBytes = CodexCapturePromptBuilder::outputSchemaData();
        // The responder stays registered in the server, which outlives this function, so it
        // captures the prompt and the schema bytes by value. References to these locals would
        // dangle after the test returns.
        server.route("/schema/v1/chat/completions", Responder([=](const RecordedRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QJsonObject format = body.value(u"response_format"_s).toObject();
            const QJsonArray messages = body.value(u"messages"_s).toArray();
            // Parsing the request loses the byte layout of the schema, so it is written out again
            // in canonical form before it is compared with the builder's bytes. The system text is
            // still a string and can be compared by its ending directly.
            const bool schemaGiven =
                format.value(u"type"_s) == u"json_schema"_s &&
                CanonicalJson::write(format.value(u"json_schema"_s)[u"schema"_s]) == schemaBytes &&
                messages.size() == 2 &&
                messages[0][u"content"_s].toString().toUtf8().endsWith(schemaBytes) &&
                messages[1][u"content"_s].toString() == prompt;
            // The fallback that resends without a response format cannot rescue the test: such a
            // request has no format type, fails the same check and gets 400 again. Success
            // therefore means that the first form of the request was complete.
            if (!schemaGiven)
                return ScriptedReply{400, {}, "{\"error\":\"no schema to follow\"}"};
            return ScriptedReply{200, {}, chatReply(planText(notePlan()))};
        }));
        auto engine = provider(config);
        QCOMPARE(engine.provideCandidates(capture(rawText), context(), {}, 0, {}),
                 CodexCapturePlanValidator::validate(notePlan(), capture(rawText), context()));

        // The Messages protocol has no response format: the schema rides in the system text.
        const auto messagesConfig = configuration(ModelAPIProviderKind::anthropic, u"/schema-msg"_s);
        server.route("/schema-msg/v1/messages", {200, {}, messagesReply(planText(notePlan()))});
        // The returned candidates are not needed here. The call is made for the request it leaves
        // as the last entry of the log.
        provider(messagesConfig).provideCandidates(capture(rawText), context(), {}, 0, {});
        const QJsonObject sent = QJsonDocument::fromJson(server.requests().constLast().body).object();
        QCOMPARE(sent.value(u"system"_s).toString(), CustomAPICaptureProvider::captureSystemText());
        QVERIFY(sent.value(u"system"_s).toString().endsWith(QString::fromUtf8(schemaBytes)));
        QVERIFY(!sent.contains(u"response_format"_s));
        QCOMPARE(sent.value(u"messages"_s)[0][u"content"_s].toString(), prompt);
    }

    // A server that does not know the response format refuses the request;
    // the engine asks again with the schema in the system text alone, and
    // from then on asks that server only so.
    void serverRefusingTheResponseFormat_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("422") << 422;
    }
    void serverRefusingTheResponseFormat() {
        QFETCH(int, status);
        const QString base = u"/noformat/"_s + QString::number(status);
        // The status is part of the path, so the 400 row and the 422 row do not replace each
        // other's responder.
        server.route(endpointPath(ModelAPIProviderKind::openAICompatible, base).toUtf8(),
                     Responder([=](const RecordedRequest& request) {
                         const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                         // The mere presence of the field decides, so the same route can refuse
                         // the first send and accept the resend.
                         if (body.contains(u"response_format"_s))
                             return ScriptedReply{status, {}, "{\"error\":\"unknown field response_format\"}"};
                         return ScriptedReply{200, {}, chatReply(planText(notePlan()))};
                     }));
        auto engine = provider(configuration(ModelAPIProviderKind::openAICompatible, base));
        const auto before = server.requests().size();
        // The trailing underscore keeps the name capture free for the fixture that the loop body
        // calls. Both rounds use one engine, because what it learned from the refusal must carry
        // over to the second capture.
        for (int capture_ = 0; capture_ < 2; ++capture_)
            QCOMPARE(engine.provideCandidates(capture(rawText), context(), {}, 0, {}).candidateList().size(), 1);
        const auto sent = server.requests().mid(before);
        // The first capture costs two requests, one refused and one resent, and the second costs
        // one, which makes three. An engine that forgot the refusal would send four.
        QCOMPARE(sent.size(), 3);
        // Skips the refused request and checks the resend and the second capture, both of which
        // must still carry the schema through the system text.
        for (const RecordedRequest& request : sent.mid(1)) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QVERIFY(!body.contains(u"response_format"_s));
            QCOMPARE(body.value(u"messages"_s)[0][u"content"_s].toString(),
                     CustomAPICaptureProvider::captureSystemText());
        }
    }

    // A server that takes its time to refuse the response format and then
    // drips the resend: the two sends share one deadline, so the capture
    // ends at it rather than one deadline after the refusal.
    void resendGetsOnlyWhatIsLeft() {
        const QString base = u"/slowrefusal/v1"_s;
        server.route(endpointPath(ModelAPIProviderKind::openAICompatible, base).toUtf8(),
                     Responder([](const RecordedRequest& request) {
                         if (QJsonDocument::fromJson(request.body).object().contains(u"response_format"_s)) {
                             ScriptedReply refusal{400, {}, "{\"error\":\"response_format\"}"};
                             // The refusal takes 3 s of the 4 s allowed, which leaves about 1 s
                             // for the resend.
                             refusal.delayMs = 3000;
                             return refusal;
                         }
                         ScriptedReply drip{200, {}, chatReply(planText(notePlan()))};
                         // Data keeps arriving every 200 ms, so a timer that restarts whenever
                         // something is received would not go off. It takes a limit on the total
                         // time to end this reply.
                         drip.dripIntervalMs = 200;
                         return drip;
                     }));
        auto engine = provider(configuration(ModelAPIProviderKind::openAICompatible, base), 4s);
        // Taken before the clock starts, so that the last check counts the two sends of this
        // capture alone.
        const auto before = server.requests().size();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(errorOf([&] { engine.provideCandidates(capture(rawText), context(), {}, 0, {}); }),
                 CustomAPICaptureProviderError::timedOut);
        // A deadline of its own for the resend would end at 3 s + 4 s.
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        // Two requests show that the time ran out during the resend and not while waiting for the
        // refusal. The macro polls, so the entry may reach the log slightly after the engine has
        // given up.
        QTRY_COMPARE(server.requests().size(), before + 2);
    }

    void messagesRequest() {
        const auto config = configuration(ModelAPIProviderKind::anthropic, u"/msg"_s);
        // The line break at the end is part of the check: the test message is returned untrimmed.
        server.route("/msg/v1/messages", {200, {}, messagesReply(u"正常\n"_s)});
        // The test message comes back as the model wrote it.
        QCOMPARE(provider(config).sendTestMessage(), u"正常\n"_s);
        const RecordedRequest sent = server.requests().constLast();
        QCOMPARE(sent.headers.value("x-api-key"), apiKey.toUtf8());
        QCOMPARE(sent.headers.value("anthropic-version"), "2023-06-01");
        QVERIFY(!sent.headers.contains("authorization"));
        // The comparison is exact, so it also shows that a test message carries its own short
        // system text and neither the capture schema nor a response format.
        const QJsonObject expected{
            {u"model"_s, u" m-1 "_s},
            {u"max_tokens"_s, CustomAPICaptureProvider::messagesMaxTokens},
            {u"system"_s, u"只回复两个字：正常"_s},
            {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, u"测试"_s}}}},
        };
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(), expected);
    }

    void replies_data() {
        QTest::addColumn<ModelAPIProviderKind>("kind");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("error");
        // The HTTP status that the error must carry. It is 0 for a success and for errors that are
        // not about the status.
        QTest::addColumn<int>("status");
        // A null string means that the row does not check the text, which is different from
        // expecting an empty one.
        QTest::addColumn<QString>("content");
        const auto openAI = ModelAPIProviderKind::openAICompatible;
        const int ok = -1;
        // Taken from the engine, so the two boundary rows move along if the limit changes.
        const qint64 limit = CustomAPICaptureProvider::responseBodyLimit;
        const qint64 huge = qint64(8) * 1024 * 1024;
        // The body is described by its size alone, for rows where the amount of data matters and
        // its content does not.
        const auto streamed = [](int status, qint64 size) {
            ScriptedReply reply;
            reply.status = status;
            reply.streamedBytes = size;
            return reply;
        };
        // A usable reply padded with blanks to `size` bytes.
        const auto padded = [](qint64 size) {
            // JSON allows whitespace after the closing brace, so the padded body still parses and
            // its length is the one thing that varies. The size asked for must not be smaller than
            // the bare reply, or the count of blanks would be negative.
            QByteArray body = chatReply(u"ok"_s);
            body.append(QByteArray(size - body.size(), ' '));
            return ScriptedReply{200, {}, body};
        };

        QTest::newRow("401 with a body")
            << openAI << ScriptedReply{401, {}, "{\"error\":\"bad key\"}"}
            << int(CustomAPICaptureProviderError::httpStatus) << 401 << QString();
        // Both faults apply to this reply, and the status must be the one reported: a failed
        // request is not described as a reply that is too large.
        QTest::newRow("500 with a body over the limit")
            << openAI << streamed(500, huge) << int(CustomAPICaptureProviderError::httpStatus) << 500
            << QString();
        // Success is not limited to 200. The row expects no error and leaves the text unchecked.
        QTest::newRow("202 with a usable body")
            << openAI << ScriptedReply{202, {}, chatReply(u"fine"_s)} << ok << 0 << QString();
        // The limit is inclusive: a body of exactly that many bytes is accepted, and the next row
        // adds a single blank to be refused.
        QTest::newRow("exactly the limit") << openAI << padded(limit) << ok << 0 << u"ok"_s;
        QTest::newRow("one byte over")
            << openAI << padded(limit + 1) << int(CustomAPICaptureProviderError::responseTooLarge) << 0
            << QString();
        QTest::newRow("8 MB") << openAI << streamed(200, huge)
                              << int(CustomAPICaptureProviderError::responseTooLarge) << 0 << QString();
        QTest::newRow("no choices") << openAI << ScriptedReply{200, {}, "{\"choices\":[]}"}
                                    << int(CustomAPICaptureProviderError::emptyContent) << 0 << QString();
        QTest::newRow("blank content") << openAI << ScriptedReply{200, {}, chatReply(u" \n\t"_s)}
                                       << int(CustomAPICaptureProviderError::emptyContent) << 0 << QString();
        QTest::newRow("null content")
            << openAI << ScriptedReply{200, {}, "{\"choices\":[{\"message\":{\"content\":null}}]}"}
            << int(CustomAPICaptureProviderError::emptyContent) << 0 << QString();
        // A body that cannot be read is said as such, not as one without text.
        QTest::newRow("malformed JSON") << openAI << ScriptedReply{200, {}, "{\"choices\":[{\"message\":"}
                                        << int(CustomAPICaptureProviderError::unreadableReply) << 0 << QString();
        // The brackets balance, so it is the depth alone that makes the body unreadable. It has to
        // end in an ordinary error and not in exhausted stack space.
        QTest::newRow("nested 10,000 deep")
            << openAI << ScriptedReply{200, {}, "{\"choices\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}"}
            << int(CustomAPICaptureProviderError::unreadableReply) << 0 << QString();
        // The thinking block is left out, and a block without a type counts because it has text.
        // The texts A and B are joined by a line break, giving A\nB.
        QTest::newRow("Messages: text blocks joined")
            << ModelAPIProviderKind::anthropic
            << ScriptedReply{200,
                             {},
                             "{\"content\":[{\"type\":\"thinking\",\"thinking\":\"x\"},"
                             "{\"type\":\"text\",\"text\":\"A\"},{\"text\":\"B\"}]}"}
            << ok << 0 << u"A\nB"_s;
        QTest::newRow("Messages: only a tool block")
            << ModelAPIProviderKind::anthropic
            << ScriptedReply{200, {}, "{\"content\":[{\"type\":\"tool_use\"}]}"}
            << int(CustomAPICaptureProviderError::emptyContent) << 0 << QString();
        QTest::newRow("closed mid-body")
            << openAI << ScriptedReply{200, {}, "{\"choices\":[{", 5000}
            << int(CustomAPICaptureProviderError::networkFailed) << 0 << QString();
        // The reply is held back for 2000 ms, and the test gives delayed replies a timeout of 400
        // ms, so the timeout comes well before the answer.
        QTest::newRow("too slow") << openAI << ScriptedReply{200, {}, chatReply(u"late"_s), -1, 2000}
                                  << int(CustomAPICaptureProviderError::timedOut) << 0 << QString();
    }
    void replies() {
        QFETCH(ModelAPIProviderKind, kind);
        QFETCH(ScriptedReply, reply);
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(QString, content);
        // Each row has its own path on the server.
        const QString base = u"/replies/"_s + QString::number(qHash(QByteArray(QTest::currentDataTag())));
        // The path is built from a hash of the row's name, so a row does not meet the reply that
        // another row registered.
        server.route(endpointPath(kind, base).toUtf8(), reply);
        QString answer;
        int carried = 0;
        QCOMPARE(errorOf([&] { answer = provider(configuration(kind, base), reply.delayMs > 0 ? 400ms : 20s).sendTestMessage(); }, &carried),
                 error);
        // Checked on success as well: the variable starts at 0 and is written just when a provider
        // error is caught.
        QCOMPARE(carried, status);
        if (!content.isNull())
            QCOMPARE(answer, content);
    }

    void modelText_data() {
        QTest::addColumn<QString>("text");
        // -1 the note plan's candidates, -2 the validator's error, -3 any
        // candidates, else the provider's error.
        QTest::addColumn<int>("error");
        QTest::newRow("fenced") << u"```json\n"_s + planText(notePlan()) + u"\n```\n"_s << -1;
        QTest::newRow("prose around") << u"好的：\n"_s + planText(notePlan()) + u"\n以上。"_s << -1;
        // The thoughts contain something that looks like the start of a plan but is not valid
        // JSON. The engine has to get past it to the real plan after the closing tag.
        QTest::newRow("reasoning first")
            << u"<think>用户要发报价，计划写成 {\"objects\":[…]}。</think>\n\n"_s + planText(notePlan()) << -1;
        QTest::newRow("no object") << u"我无法完成这个请求。"_s
                                   << int(CustomAPICaptureProviderError::invalidJSON);
        // This is valid JSON but has none of a plan's fields, and it gets the same error as a text
        // without any object.
        QTest::newRow("not a plan") << u"{\"answer\": 42}"_s
                                    << int(CustomAPICaptureProviderError::invalidJSON);
        // Models wrap the plan in prose that holds braces of its own.
        QTest::newRow("fence with braces in the prose around it")
            << u"我按 {ref} 的规则整理，结果如下：\n```json\n"_s + planText(notePlan()) +
                   u"\n```\n如需调整 {title}，请告诉我。"_s
            << -1;
        // The braces in the prose come in the wrong order, closing before opening, so a search
        // from the first opening brace would start outside the plan.
        QTest::newRow("fence after a brace in the prose")
            << u"Here is the plan } {\n```\n"_s + planText(notePlan()) + u"\n```"_s << -1;
        QTest::newRow("an object before the plan")
            << u"示例格式 {\"answer\": 42}，实际计划：\n"_s + planText(notePlan()) + u"\n（完）"_s << -1;
        // The title is serialised with {v2} and then changed to hold }{ inside the JSON string.
        // Counting braces without regard to quotes would close the object in the middle of the
        // title. The plan differs from the note plan, so the row checks the number of candidates
        // and not their content.
        QTest::newRow("braces inside the plan's strings")
            << u"好的 {ok}\n"_s +
                   planText(plan({}, {object(u"n1"_s, u"note"_s, u"发报价 {v2}"_s, rawText)})).replace(u"{v2}"_s, u"}{"_s)
            << -3;
        QTest::newRow("two plans: the first")
            << planText(notePlan()) + u"\n"_s + planText(notePlan()) << -1;
        // The text is read as a plan and is turned down afterwards by the validator, so the error
        // has the validator's type and not the provider's. Marker -2 stands for that case.
        CodexCapturePlan future = notePlan();
        future.schemaVersion = u"2.0"_s;
        QTest::newRow("unknown schema version") << planText(future) << -2;
    }
    void modelText() {
        QFETCH(QString, text);
        QFETCH(int, error);
        const QString base = u"/text/"_s + QString::number(qHash(QByteArray(QTest::currentDataTag())));
        server.route(endpointPath(ModelAPIProviderKind::openAICompatible, base).toUtf8(),
                     {200, {}, chatReply(text)});
        auto engine = provider(configuration(ModelAPIProviderKind::openAICompatible, base));
        try {
            const auto result = engine.provideCandidates(capture(rawText), context(), {}, 0, {});
            // Reached when nothing was thrown, so a row that expects an error fails here even
            // though candidates came back.
            QVERIFY(error == -1 || error == -3);
            if (error == -1)
                QCOMPARE(result, CodexCapturePlanValidator::validate(notePlan(), capture(rawText), context()));
            else
                QCOMPARE(result.candidateList().size(), 1);
        } catch (const CustomAPICaptureProviderError& e) {
            // A row that expects success also ends up here if the engine throws, and then fails
            // because the code does not match its marker.
            QCOMPARE(int(e.code()), error);
        } catch (const CodexCapturePlanValidationError& e) {
            QCOMPARE(error, -2);
            QCOMPARE(e.code(), CodexCapturePlanValidationError::schemaVersion);
        }
    }

    // A reply that stopped at the model's output limit says so, whether the
    // plan was cut or nothing but thoughts came back; a whole plan that
    // happens to end at the limit is taken.
    void replyCutAtTheOutputLimit_data() {
        QTest::addColumn<ModelAPIProviderKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        // Forty characters break off inside the object, so no complete JSON can be found in it,
        // whatever reason the server gives for stopping.
        const QString cut = planText(notePlan()).left(40);
        // Adds a finish reason to the standard chat reply. Qt's JSON containers are values, so the
        // changed choice has to be put back into the array and the array back into the reply;
        // without those two steps the edit would be lost.
        const auto chat = [](const QString& content, const char* finish) {
            QJsonObject reply = QJsonDocument::fromJson(chatReply(content)).object();
            QJsonArray choices = reply.value(u"choices"_s).toArray();
            QJsonObject choice = choices.first().toObject();
            choice.insert(u"finish_reason"_s, QString::fromLatin1(finish));
            choices.replace(0, choice);
            reply.insert(u"choices"_s, choices);
            return QJsonDocument(reply).toJson(QJsonDocument::Compact);
        };
        // In the Messages protocol the reason for stopping sits at the top level of the reply, so
        // a single insert is enough.
        const auto messages = [](const QString& text, const char* stop) {
            QJsonObject reply = QJsonDocument::fromJson(messagesReply(text)).object();
            reply.insert(u"stop_reason"_s, QString::fromLatin1(stop));
            return QJsonDocument(reply).toJson(QJsonDocument::Compact);
        };
        const auto openAI = ModelAPIProviderKind::openAICompatible;
        const auto anthropic = ModelAPIProviderKind::anthropic;
        const int cutOff = CustomAPICaptureProviderError::outputLimitReached;
        // This row and the next send the same broken text and differ in the finish reason alone.
        // With length the user learns of the output limit, with stop the text is simply invalid.
        QTest::newRow("chat: length") << openAI << chat(cut, "length") << cutOff;
        QTest::newRow("chat: stop") << openAI << chat(cut, "stop") << int(CustomAPICaptureProviderError::invalidJSON);
        QTest::newRow("chat: length, whole plan") << openAI << chat(planText(notePlan()), "length") << -1;
        QTest::newRow("Messages: max_tokens") << anthropic << messages(u"```json\n"_s + cut, "max_tokens") << cutOff;
        // A reply without text is otherwise reported as empty content, as the tool block row in
        // replies_data shows. Here the stop reason takes precedence and explains why the text is
        // missing.
        QTest::newRow("Messages: only thoughts")
            << anthropic
            << QByteArray("{\"content\":[{\"type\":\"thinking\",\"thinking\":\"...\"}],\"stop_reason\":\"max_tokens\"}")
            << cutOff;
        QTest::newRow("Messages: end_turn") << anthropic << messages(cut, "end_turn")
                                            << int(CustomAPICaptureProviderError::invalidJSON);
    }
    void replyCutAtTheOutputLimit() {
        QFETCH(ModelAPIProviderKind, kind);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        const QString base = u"/cut/"_s + QString::number(qHash(QByteArray(QTest::currentDataTag())));
        server.route(endpointPath(kind, base).toUtf8(), {200, {}, body});
        auto engine = provider(configuration(kind, base));
        QCOMPARE(errorOf([&] { engine.provideCandidates(capture(rawText), context(), {}, 0, {}); }), error);
    }

    // A Messages server whose models write less than asked refuses the
    // output limit; the engine steps down and keeps to what was taken.
    void messagesOutputLimitStepsDown() {
        const QString base = u"/smallmodel"_s;
        server.route(endpointPath(ModelAPIProviderKind::anthropic, base).toUtf8(),
                     Responder([](const RecordedRequest& request) {
                         // The refusal depends on the number in the request, so 16384 and 8192 get
                         // 400 and 4096 is the first value to pass.
                         if (QJsonDocument::fromJson(request.body).object().value(u"max_tokens"_s).toInt() > 4096)
                             return ScriptedReply{400, {}, "{\"type\":\"error\",\"error\":{\"message\":"
                                                           "\"max_tokens: 16384 > 4096, the maximum for this model\"}}"};
                         return ScriptedReply{200, {}, messagesReply(planText(notePlan()))};
                     }));
        auto engine = provider(configuration(ModelAPIProviderKind::anthropic, base));
        const auto before = server.requests().size();
        // The second round uses the same engine and must begin at the value accepted in the first,
        // without repeating the refused ones.
        for (int round = 0; round < 2; ++round)
            QCOMPARE(engine.provideCandidates(capture(rawText), context(), {}, 0, {}).candidateList().size(), 1);
        const auto sent = server.requests().mid(before);
        QList<int> limits;
        for (const RecordedRequest& request : sent)
            limits.append(QJsonDocument::fromJson(request.body).object().value(u"max_tokens"_s).toInt());
        // Halving gives 16384, 8192 and 4096 for the first capture, and the last 4096 is the whole
        // of the second. Starting over would have produced six entries.
        QCOMPARE(limits, (QList<int>{16384, 8192, 4096, 4096}));
    }

    // Counted in characters as the user sees them: 4000 emoji with skin
    // tones are 16000 UTF-16 units and still pass.
    void rawTextLimitCountsCharacters() {
        const QString base = u"/limit/v1"_s;
        server.route(endpointPath(ModelAPIProviderKind::openAICompatible, base).toUtf8(),
                     {200, {}, chatReply(planText(notePlan()))});
        auto engine = provider(configuration(ModelAPIProviderKind::openAICompatible, base));
        // With a limit of 4000 this is 6 characters plus 3994 emoji. An emoji with its skin tone
        // takes 4 UTF-16 units, so the text has 6 + 15976 = 15982 units but exactly 4000
        // characters.
        const QString atLimit =
            rawText + u"👍🏽"_s.repeated(CustomAPICaptureProvider::rawTextLimit - rawText.size());
        const auto before = server.requests().size();
        QCOMPARE(engine.provideCandidates(capture(atLimit), context(), {}, 0, {}).candidateList().size(), 1);
        QCOMPARE(server.requests().size(), before + 1);
        // One more character passes the limit. The count below stays at one request, so the
        // refusal happens before anything is sent.
        QCOMPARE(errorOf([&] { engine.provideCandidates(capture(atLimit + u"。"_s), context(), {}, 0, {}); }),
                 CustomAPICaptureProviderError::inputTooLong);
        QCOMPARE(server.requests().size(), before + 1);
    }

    void keyNeverFollowsARedirectElsewhere() {
        LoopbackHTTPServer elsewhere;
        // The second server would give a usable answer, so an engine that followed the redirect
        // would succeed visibly instead of reporting a network error.
        elsewhere.route("/v1/chat/completions", {200, {}, chatReply(u"stolen"_s)});
        // Status 308 tells a client to repeat the same method and body at the new address, so
        // following it would send the complete POST there. The target differs from the first
        // server in its port.
        server.route("/moved/v1/chat/completions",
                     {308, {{"Location", elsewhere.url(u"/v1/chat/completions"_s).toEncoded()}}, "moved"});
        QCOMPARE(errorOf([&] {
                     provider(configuration(ModelAPIProviderKind::openAICompatible, u"/moved/v1"_s))
                         .sendTestMessage();
                 }),
                 CustomAPICaptureProviderError::networkFailed);
        // Connections are counted apart from requests: not even a connection without a request may
        // reach the other server.
        QCOMPARE(elsewhere.connections(), 0);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void cancellingEndsAWaitingRequest() {
        // The answer is held back for 5000 ms, longer than the 3000 ms allowed below, so a run
        // that ends in time was ended by the cancellation and not by the reply.
        server.route("/hang/v1/chat/completions", {200, {}, chatReply(planText(notePlan())), -1, 5000});
        CustomAPICaptureProvider engine(
            [config = configuration(ModelAPIProviderKind::openAICompatible, u"/hang/v1"_s)] {
                return std::optional(config);
            });
        ParseCancellationToken token;
        QElapsedTimer clock;
        clock.start();
        // The call blocks, so it runs on a pool thread and leaves this one free to cancel.
        // Exceptions are turned into strings inside the lambda, which lets the comparison below
        // show how the run really ended.
        auto run = QtConcurrent::run([&] {
            try {
                engine.provideCandidates(capture(rawText), context(), {}, 0, token);
                return u"finished"_s;
            } catch (const ParseCancelledError&) {
                return u"cancelled"_s;
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
        });
        // Gives the request time to get under way, so that the cancellation meets a call that is
        // waiting for its reply and not one that has yet to start.
        QTest::qWait(150);
        token.cancel();
        // Polls while processing events instead of blocking on the future, so an engine that
        // ignores the token fails the test after 3 s.
        QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 3000);
        QCOMPARE(run.result(), u"cancelled"_s);
        QVERIFY(clock.elapsed() < 3000);
    }
};

// Provides a QCoreApplication, which Qt's networking and the event processing of the polling
// macros work with, but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCustomAPICaptureProvider)
#include "tst_CustomAPICaptureProvider.moc"
