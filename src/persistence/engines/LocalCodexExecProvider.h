#pragma once

#include "engines/CodexProcessRunner.h"
#include "engines/LocalCodexExecProviderError.h"
#include "planning/CaptureCandidateProvider.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

// The first capture engine: the Codex command-line agent the user installed,
// run read-only in a private folder of its own with the prompt on standard
// input; its last message, left in a result file, is the plan.
class LocalCodexExecProvider : public CaptureCandidateProvider {
public:
    static constexpr std::chrono::milliseconds defaultExecutionTimeout = CodexProcessInvocation::defaultTimeout;
    static constexpr std::chrono::milliseconds loginStatusTimeout{8000};
    static constexpr qint64 loginStatusOutputBytes = 16384;
    static constexpr qint64 maximumResultBytes = 524288;
    static constexpr int maximumRawTextCharacters = 4000;

    // `environment` defaults to the process environment and is filtered once;
    // `temporaryDirectory` to the system's temporary folder.
    explicit LocalCodexExecProvider(std::shared_ptr<CodexProcessRunner> runner = nullptr,
                                    std::optional<QString> executablePath = std::nullopt,
                                    std::optional<QMap<QString, QString>> environment = std::nullopt,
                                    std::optional<QString> temporaryDirectory = std::nullopt,
                                    std::chrono::milliseconds executionTimeout = defaultExecutionTimeout);

    CaptureCandidateProviderAvailability availability(const ParseCancellationToken& cancellation) override;
    // Throws LocalCodexExecProviderError, CodexProcessRunnerError,
    // CaptureTransitionError (text too long), the validator's error, or
    // std::system_error when a file of the working folder cannot be written.
    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture& capture,
                                                     const CaptureCandidateProviderContext& context,
                                                     const QMap<QString, QString>& answers, qint64 round,
                                                     const ParseCancellationToken& cancellation) override;

    std::optional<QString> findExecutable() const;
    const QMap<QString, QString>& environment() const { return m_environment; }

    // The variables a child may see: HOME, PATH, CODEX_HOME, TMPDIR, LANG,
    // LC_ALL, SSL_CERT_FILE, SSL_CERT_DIR (empty values too).
    static QMap<QString, QString> sanitizedEnvironment(const QMap<QString, QString>& environment);
    static QStringList execArguments(const QString& schemaPath, const QString& resultPath,
                                     const QString& workingDirectoryPath);
    // Writes through a temporary file that replaces the target; owner-only.
    static void writeProtected(const QByteArray& bytes, const QString& path);

private:
    QByteArray readResult(const QString& path) const;

    std::shared_ptr<CodexProcessRunner> m_runner;
    std::optional<QString> m_executableOverride;
    QMap<QString, QString> m_environment;
    QString m_temporaryDirectory;
    std::chrono::milliseconds m_executionTimeout;
};
