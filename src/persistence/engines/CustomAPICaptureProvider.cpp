/*
 * Turns a capture into a validated plan by way of one logical request to a model endpoint. A
 * capture passes through the configuration check, the prompt, requestCompletion, decodePlan and
 * the validator, while the test message shares only the configuration check and requestCompletion.
 * Inside requestCompletion a refused request may be resent with fewer demands, and what an
 * endpoint refused is kept under a mutex so that later requests start from there. Transport
 * failures, HTTP statuses and unusable replies all leave as CustomAPICaptureProviderError, with
 * cancellation checked ahead of transport errors.
 */
#include "engines/CustomAPICaptureProvider.h"

#include "capture/ParseCancelledError.h"
#include "engines/ModelAPIReplyReading.h"
#include "engines/ModelAPITransportError.h"
#include "engines/NetworkModelAPITransport.h"
#include "planning/CodexCapturePlanValidator.h"
#include "planning/CodexCapturePromptBuilder.h"
#include "support/Json.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <mutex>

namespace {

QJsonObject message(const QString& role, const QString& content) {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Builds one complete request from its arguments alone, so a resend with other limits is simply a
// second call. The two kinds differ in where the system text goes: a top-level field for Messages,
// the first entry of the message list for chat completions. maxTokens is used only by the former
// and responseSchema only by the latter.
ModelAPIHTTPRequest buildRequest(const ModelAPIConfiguration& configuration,
                                 const std::optional<QString>& systemPrompt, const QString& userPrompt,
                                 const std::optional<QJsonObject>& responseSchema, int maxTokens) {
    ModelAPIHTTPRequest request;
    request.url = configuration.endpointURL();
    request.method = "POST";
    QJsonObject body{{QStringLiteral("model"), configuration.model}};
    switch (configuration.kind) {
    case ModelAPIProviderKind::anthropic:
        // The Messages API requires this field, so it is sent even when nothing was ever refused.
        body.insert(QStringLiteral("max_tokens"), maxTokens);
        if (systemPrompt)
            body.insert(QStringLiteral("system"), *systemPrompt);
        body.insert(QStringLiteral("messages"), QJsonArray{message(QStringLiteral("user"), userPrompt)});
        request.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                           {QStringLiteral("x-api-key"), configuration.apiKey},
                           {QStringLiteral("anthropic-version"), QStringLiteral("2023-06-01")}};
        break;
    case ModelAPIProviderKind::openAICompatible: {
        QJsonArray messages;
        if (systemPrompt)
            messages.append(message(QStringLiteral("system"), *systemPrompt));
        messages.append(message(QStringLiteral("user"), userPrompt));
        body.insert(QStringLiteral("messages"), messages);
        // The reply is read as one JSON document, so it must not arrive as a stream of events.
        body.insert(QStringLiteral("stream"), false);
        // Servers that constrain decoding to a schema take it here; the
        // system text carries it too, for those that do not.
        if (responseSchema)
            body.insert(QStringLiteral("response_format"),
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("json_schema")},
                                    {QStringLiteral("json_schema"),
                                     QJsonObject{{QStringLiteral("name"),
                                                  QLatin1String(CustomAPICaptureProvider::responseFormatName)},
                                                 {QStringLiteral("schema"), *responseSchema}}}});
        request.headers = {
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + configuration.apiKey}};
        break;
    }
    }
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

// The first object in the model's text that reads as a plan: models put
// prose, with braces of its own, around a fenced or bare plan.
CodexCapturePlan decodePlan(const QString& text, bool cutOff) {
    // Without a candidate the whole text is tried instead, so plain prose fails in the same
    // decoder and ends in the same error as a broken plan.
    QList<QByteArray> candidates = ModelAPIReplyReading::jsonObjectCandidates(text);
    if (candidates.isEmpty())
        candidates.append(text.toUtf8());
    // Candidates are tried in order and the first that decodes wins. Only a decoding failure moves
    // on to the next one; other exceptions leave the loop.
    for (const QByteArray& bytes : candidates) {
        try {
            return CodexCapturePlan::fromJsonBytes(bytes);
        } catch (const JsonDecodeError&) {
        }
    }
    // A plan cut short at the output limit is also broken JSON, so the cutoff is reported in
    // preference: it tells the caller that the length was the trouble and not the format.
    throw CustomAPICaptureProviderError(cutOff ? CustomAPICaptureProviderError::outputLimitReached
                                               : CustomAPICaptureProviderError::invalidJSON);
}

// How a server that does not know a request field answers it.
bool refusesAField(int status) {
    return status == 400 || status == 422;
}

// Seconds until a server that limits requests takes more: "Retry-After"
// holds seconds or an HTTP date.
std::optional<qint64> retryAfterSeconds(const QByteArray& header) {
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool number = false;
    // The number is tried first: "120" gives 120, while "-5" parses but gives nothing, without
    // being tried as a date.
    const qint64 seconds = value.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional(seconds) : std::nullopt;
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    // A date that has already passed gives 0, meaning at once, and never a negative wait.
    return std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(at));
}

// A refusal of the output limit names the field ("max_tokens: 16384 > 8192").
bool refusesOutputLimit(const ModelAPIHTTPResponse& response) {
    // The status alone is not enough, since a 400 can have many causes; lowering the limit helps
    // only when the body names it.
    return refusesAField(response.statusCode) && response.body.contains("max_tokens");
}

// The model is part of the key because one endpoint can serve models with different limits. The
// line break keeps the two parts apart, as an encoded URL holds none.
QString refusalKey(const ModelAPIConfiguration& configuration) {
    return configuration.endpointURL().toString(QUrl::FullyEncoded) + u'\n' + configuration.model;
}

} // namespace

// Endpoints (URL and model) that answered a request carrying the response
// format with a refusal: later requests to them go without it.
struct CustomAPICaptureProvider::Refusals {
    // Guards both containers below. It is held only for a lookup or an insert, never while a
    // request is on the network, so parallel requests do not wait for each other.
    std::mutex mutex;
    QSet<QString> responseFormat;
    // The output limit an endpoint took, once a larger one was refused.
    QHash<QString, int> maxTokens;
};

CustomAPICaptureProvider::CustomAPICaptureProvider(ConfigurationProvider configurationProvider,
                                                   std::shared_ptr<const ModelAPIHTTPTransport> transport)
    : m_configurationProvider(std::move(configurationProvider)),
      m_transport(transport ? std::move(transport) : networkTransport()),
      m_refusals(std::make_shared<Refusals>()) {}

std::shared_ptr<const ModelAPIHTTPTransport> CustomAPICaptureProvider::networkTransport(
    std::chrono::milliseconds deadline) {
    return std::make_shared<NetworkModelAPITransport>(deadline, responseBodyLimit);
}

QString CustomAPICaptureProvider::captureSystemText() {
    // The schema is appended for both kinds of endpoint, which is why a request can drop the
    // response format and still tell the model what shape to produce.
    return captureSystemPrompt + QStringLiteral("\n输出 JSON Schema：\n") +
           QString::fromUtf8(CodexCapturePromptBuilder::outputSchemaData());
}

// Asks the provider afresh each time, so a changed setting takes effect with the next operation.
// Each caller keeps the returned copy for its whole run, and a change halfway cannot mix two
// configurations in one request.
std::optional<ModelAPIConfiguration> CustomAPICaptureProvider::validConfiguration() const {
    std::optional<ModelAPIConfiguration> configuration;
    try {
        if (m_configurationProvider)
            configuration = m_configurationProvider();
    } catch (...) {
        // A keychain that cannot be read counts as no configuration.
        return std::nullopt;
    }
    if (!configuration || !configuration->isValid())
        return std::nullopt;
    return configuration;
}

CaptureCandidateProviderAvailability CustomAPICaptureProvider::availability(const ParseCancellationToken&) {
    return validConfiguration() ? CaptureCandidateProviderAvailability::available
                                : CaptureCandidateProviderAvailability::notConfigured;
}

std::optional<QString> CustomAPICaptureProvider::configurationSummary() const {
    if (const auto configuration = validConfiguration())
        return configuration->summaryLabel();
    return std::nullopt;
}

CaptureCandidateProviderResult CustomAPICaptureProvider::provideCandidates(
    const AmbrelCapture& capture, const CaptureCandidateProviderContext& context,
    const QMap<QString, QString>& answers, qint64 round, const ParseCancellationToken& cancellation) {
    const auto configuration = validConfiguration();
    if (!configuration)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::notConfigured);
    // Counts graphemes, not UTF-16 units, so an emoji made of several code points counts once.
    // Exactly 4000 still passes, and a longer text is turned down before any network use.
    if (Text::graphemeCount(capture.rawText) > rawTextLimit)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::inputTooLong);
    const QString userPrompt = CodexCapturePromptBuilder::prompt(capture, context, answers, round);
    const Completion completion = requestCompletion(*configuration, captureSystemText(), userPrompt,
                                                    CodexCapturePromptBuilder::schema(), cancellation);
    const CodexCapturePlan plan = decodePlan(completion.content, completion.cutOff);
    // Cancellation may have come after the reply arrived; checking here keeps a cancelled run from
    // returning candidates.
    cancellation.throwIfCancelled();
    return CodexCapturePlanValidator::validate(plan, capture, context, answers);
}

QString CustomAPICaptureProvider::sendTestMessage(const ParseCancellationToken& cancellation) const {
    const auto configuration = validConfiguration();
    if (!configuration)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::notConfigured);
    // With no schema there is no response format to offer, so a chat endpoint gets this request
    // once. A reply that was cut off still counts, as long as it holds text.
    return requestCompletion(*configuration, QStringLiteral("只回复两个字：正常"), QStringLiteral("测试"),
                             std::nullopt, cancellation)
        .content;
}

CustomAPICaptureProvider::Completion CustomAPICaptureProvider::requestCompletion(
    const ModelAPIConfiguration& configuration, const std::optional<QString>& systemPrompt,
    const QString& userPrompt, const std::optional<QJsonObject>& responseSchema,
    const ParseCancellationToken& cancellation) const {
    // Only chat completions have a response format to give, only Messages an output limit.
    const bool offersFormat = responseSchema && configuration.kind == ModelAPIProviderKind::openAICompatible;
    const bool asksLimit = configuration.kind == ModelAPIProviderKind::anthropic;
    // Both kinds of refusal are stored under this one key.
    const QString key = refusalKey(configuration);
    bool withFormat = offersFormat;
    int maxTokens = messagesMaxTokens;
    {
        // Starts from what earlier requests learned: an endpoint that once took only 8192 is asked
        // for 8192 right away, an unknown one for messagesMaxTokens.
        std::lock_guard lock(m_refusals->mutex);
        withFormat = withFormat && !m_refusals->responseFormat.contains(key);
        maxTokens = m_refusals->maxTokens.value(key, messagesMaxTokens);
    }
    // One deadline for the whole request: a resend gets only what is left.
    const QDeadlineTimer deadline(m_transport->timeout(), Qt::PreciseTimer);
    // Captures by reference, so each call builds the request from the current withFormat and
    // maxTokens; the steps below change those and call it again.
    const auto sendOnce = [&] {
        return send(buildRequest(configuration, systemPrompt, userPrompt,
                                 withFormat ? responseSchema : std::nullopt, maxTokens),
                    cancellation, deadline);
    };
    ModelAPIHTTPResponse response = sendOnce();
    // Runs at most once per request, as withFormat is false afterwards. If the status had another
    // cause, the resend brings it back and it is reported below.
    if (withFormat && refusesAField(response.statusCode)) {
        // A server that does not take the field says so at once; the schema
        // still goes in the system text.
        {
            std::lock_guard lock(m_refusals->mutex);
            m_refusals->responseFormat.insert(key);
        }
        withFormat = false;
        response = sendOnce();
    }
    // A model whose output is smaller than asked: the next step down.
    while (asksLimit && refusesOutputLimit(response) && maxTokens > messagesMaxTokensSteps[std::size(messagesMaxTokensSteps) - 1]) {
        // The steps are in descending order, so the first one below the current limit is the
        // largest left: 16384 goes to 8192, then to 4096. There the loop condition ends the
        // search, and a further refusal is reported as an HTTP status.
        for (const int step : messagesMaxTokensSteps)
            if (step < maxTokens) {
                maxTokens = step;
                break;
            }
        {
            // Stored before the resend; if the smaller limit is refused too, the next pass
            // overwrites it.
            std::lock_guard lock(m_refusals->mutex);
            m_refusals->maxTokens.insert(key, maxTokens);
        }
        response = sendOnce();
    }
    // Comes ahead of the body checks, so a failing server is reported by its status even if its
    // error page is too large or is not JSON.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::httpStatus, response.statusCode,
                                            retryAfterSeconds(response.retryAfter));
    if (response.bodyLimitExceeded || response.body.size() > responseBodyLimit)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::responseTooLarge);
    // Read before the content is judged, because it decides which error an empty reply gives and
    // goes on to decodePlan for a partial one.
    const bool cutOff = ModelAPIReplyReading::wasCutOff(configuration.kind, response.body);
    const auto content = ModelAPIReplyReading::extractContent(configuration.kind, response.body);
    // A body that cannot be read is not one that held no text.
    if (!content && !QJsonDocument::fromJson(response.body).isObject())
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::unreadableReply);
    // Blank text counts as none. A model can spend its whole output limit without writing any
    // text, and then the limit is named as the cause.
    if (!content || Text::isBlank(*content))
        throw CustomAPICaptureProviderError(cutOff ? CustomAPICaptureProviderError::outputLimitReached
                                                   : CustomAPICaptureProviderError::emptyContent);
    return Completion{*content, cutOff};
}

ModelAPIHTTPResponse CustomAPICaptureProvider::send(const ModelAPIHTTPRequest& request,
                                                    const ParseCancellationToken& cancellation,
                                                    QDeadlineTimer deadline) const {
    try {
        return m_transport->send(request, cancellation, deadline);
    } catch (const ModelAPITransportError& error) {
        // A cancelled request can also surface as a transport error, so cancellation is checked
        // first and is not mistaken for a network failure.
        cancellation.throwIfCancelled();
        throw CustomAPICaptureProviderError(error.code() == ModelAPITransportError::timedOut
                                                ? CustomAPICaptureProviderError::timedOut
                                                : CustomAPICaptureProviderError::networkFailed);
    }
}
