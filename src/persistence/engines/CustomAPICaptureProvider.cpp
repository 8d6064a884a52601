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

namespace {

QJsonObject message(const QString& role, const QString& content) {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

ModelAPIHTTPRequest buildRequest(const ModelAPIConfiguration& configuration,
                                 const std::optional<QString>& systemPrompt, const QString& userPrompt) {
    ModelAPIHTTPRequest request;
    request.url = configuration.endpointURL();
    request.method = "POST";
    QJsonObject body{{QStringLiteral("model"), configuration.model}};
    switch (configuration.kind) {
    case ModelAPIProviderKind::anthropic:
        body.insert(QStringLiteral("max_tokens"), CustomAPICaptureProvider::messagesMaxTokens);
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
        body.insert(QStringLiteral("stream"), false);
        request.headers = {
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + configuration.apiKey}};
        break;
    }
    }
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

CodexCapturePlan decodePlan(const QString& text) {
    const QByteArray bytes = ModelAPIReplyReading::extractJSONObject(text).value_or(text.toUtf8());
    try {
        return CodexCapturePlan::fromJsonBytes(bytes);
    } catch (const JsonDecodeError&) {
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::invalidJSON);
    }
}

} // namespace

CustomAPICaptureProvider::CustomAPICaptureProvider(ConfigurationProvider configurationProvider,
                                                   std::shared_ptr<const ModelAPIHTTPTransport> transport)
    : m_configurationProvider(std::move(configurationProvider)),
      m_transport(transport ? std::move(transport)
                            : std::make_shared<NetworkModelAPITransport>(std::chrono::seconds(60),
                                                                         responseBodyLimit)) {}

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
    if (Text::graphemeCount(capture.rawText) > rawTextLimit)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::inputTooLong);
    const QString userPrompt = CodexCapturePromptBuilder::prompt(capture, context, answers, round);
    const QString content = requestCompletion(*configuration, captureSystemPrompt, userPrompt, cancellation);
    const CodexCapturePlan plan = decodePlan(content);
    cancellation.throwIfCancelled();
    return CodexCapturePlanValidator::validate(plan, capture, context, answers);
}

QString CustomAPICaptureProvider::sendTestMessage(const ParseCancellationToken& cancellation) const {
    const auto configuration = validConfiguration();
    if (!configuration)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::notConfigured);
    return requestCompletion(*configuration, QStringLiteral("只回复两个字：正常"), QStringLiteral("测试"),
                             cancellation);
}

QString CustomAPICaptureProvider::requestCompletion(const ModelAPIConfiguration& configuration,
                                                    const std::optional<QString>& systemPrompt,
                                                    const QString& userPrompt,
                                                    const ParseCancellationToken& cancellation) const {
    const ModelAPIHTTPRequest request = buildRequest(configuration, systemPrompt, userPrompt);
    ModelAPIHTTPResponse response;
    try {
        response = m_transport->send(request, cancellation);
    } catch (const ModelAPITransportError&) {
        cancellation.throwIfCancelled();
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::networkFailed);
    }
    if (response.statusCode < 200 || response.statusCode > 299)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::httpStatus, response.statusCode);
    if (response.bodyLimitExceeded || response.body.size() > responseBodyLimit)
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::responseTooLarge);
    const auto content = ModelAPIReplyReading::extractContent(configuration.kind, response.body);
    if (!content || Text::isBlank(*content))
        throw CustomAPICaptureProviderError(CustomAPICaptureProviderError::emptyContent);
    return *content;
}
