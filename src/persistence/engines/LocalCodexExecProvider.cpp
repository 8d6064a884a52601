#include "engines/LocalCodexExecProvider.h"

#include "capture/CaptureTransitionError.h"
#include "planning/CodexCapturePlan.h"
#include "planning/CodexCapturePlanValidator.h"
#include "planning/CodexCapturePromptBuilder.h"
#include "support/Json.h"
#include "support/Text.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString schemaFileName = u"capture-plan.schema.json"_s;
const QString resultFileName = u"capture-plan.result.json"_s;

const QStringList& allowedVariables() {
    static const QStringList names{u"HOME"_s,    u"PATH"_s,          u"CODEX_HOME"_s,   u"TMPDIR"_s,
                                   u"LANG"_s,    u"LC_ALL"_s,        u"SSL_CERT_FILE"_s, u"SSL_CERT_DIR"_s};
    return names;
}

QMap<QString, QString> processEnvironment() {
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> map;
    for (const QString& key : system.keys())
        map.insert(key, system.value(key));
    return map;
}

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Removes the working folder however the call ends.
struct FolderRemover {
    QString path;
    ~FolderRemover() { QDir(path).removeRecursively(); }
};

} // namespace

LocalCodexExecProvider::LocalCodexExecProvider(std::shared_ptr<CodexProcessRunner> runner,
                                               std::optional<QString> executablePath,
                                               std::optional<QMap<QString, QString>> environment,
                                               std::optional<QString> temporaryDirectory,
                                               std::chrono::milliseconds executionTimeout)
    : m_runner(runner ? std::move(runner) : std::make_shared<CodexProcessRunner>()),
      m_executableOverride(std::move(executablePath)),
      m_environment(sanitizedEnvironment(environment ? *environment : processEnvironment())),
      m_temporaryDirectory(temporaryDirectory ? *temporaryDirectory : QDir::tempPath()),
      m_executionTimeout(executionTimeout) {}

QMap<QString, QString> LocalCodexExecProvider::sanitizedEnvironment(const QMap<QString, QString>& environment) {
    QMap<QString, QString> kept;
    for (const QString& name : allowedVariables())
        if (environment.contains(name))
            kept.insert(name, environment.value(name));
    return kept;
}

std::optional<QString> LocalCodexExecProvider::findExecutable() const {
    if (m_executableOverride && isExecutableFile(*m_executableOverride))
        return m_executableOverride;
    // Only absolute folders: a relative one would find a file of whatever
    // folder the application runs in.
    QStringList candidates;
    const QString home = m_environment.value(u"HOME"_s);
    if (QDir::isAbsolutePath(home))
        candidates.append(home + u"/.local/bin/codex"_s);
    candidates.append(u"/opt/homebrew/bin/codex"_s);
    candidates.append(u"/usr/local/bin/codex"_s);
    for (const QString& folder : m_environment.value(u"PATH"_s).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            candidates.append(folder + u"/codex"_s);
    for (const QString& candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

CaptureCandidateProviderAvailability
LocalCodexExecProvider::availability(const ParseCancellationToken& cancellation) {
    const auto executable = findExecutable();
    if (!executable)
        return CaptureCandidateProviderAvailability::executableMissing;
    CodexProcessResult result;
    try {
        CodexProcessInvocation call;
        call.executablePath = *executable;
        call.arguments = {u"login"_s, u"status"_s};
        call.environment = m_environment;
        call.currentDirectoryPath = m_temporaryDirectory;
        call.timeout = loginStatusTimeout;
        call.maximumStandardOutputBytes = loginStatusOutputBytes;
        call.maximumStandardErrorBytes = loginStatusOutputBytes;
        result = m_runner->run(call, cancellation);
    } catch (const LocalCodexExecProviderError& e) {
        return e.code() == LocalCodexExecProviderError::executableMissing
                   ? CaptureCandidateProviderAvailability::executableMissing
                   : CaptureCandidateProviderAvailability::unavailable;
    } catch (...) {
        return CaptureCandidateProviderAvailability::unavailable;
    }
    if (result.terminationStatus != 0)
        return CaptureCandidateProviderAvailability::loggedOut;
    const QString text = QString::fromUtf8(result.standardOutput + result.standardError);
    return text.contains(u"Logged in using ChatGPT"_s, Qt::CaseInsensitive)
               ? CaptureCandidateProviderAvailability::available
               : CaptureCandidateProviderAvailability::loggedOut;
}

CaptureCandidateProviderResult LocalCodexExecProvider::provideCandidates(const AmbrelCapture& capture,
                                                                         const CaptureCandidateProviderContext& context,
                                                                         const QMap<QString, QString>& answers,
                                                                         qint64 round,
                                                                         const ParseCancellationToken& cancellation) {
    const auto executable = findExecutable();
    if (!executable)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::executableMissing);
    if (availability(cancellation) != CaptureCandidateProviderAvailability::available)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::loggedOut);
    if (Text::graphemeCount(capture.rawText) > maximumRawTextCharacters)
        throw CaptureTransitionError(CaptureTransitionError::inputTooLong);

    // A fresh name, created exclusively: an existing folder (or a link
    // someone planted) is never reused.
    const QString folder = m_temporaryDirectory + u"/ambrel-codex-"_s +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (::mkdir(nativeFolder.constData(), 0700) != 0)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::temporaryDirectory);
    FolderRemover remover{folder};
    if (::chmod(nativeFolder.constData(), 0700) != 0)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::temporaryDirectory);

    const QString schemaPath = folder + u'/' + schemaFileName;
    const QString resultPath = folder + u'/' + resultFileName;
    writeProtected(CodexCapturePromptBuilder::outputSchemaData(), schemaPath);
    writeProtected(QByteArray(), resultPath);
    const QString prompt = CodexCapturePromptBuilder::prompt(capture, context, answers, round);

    CodexProcessInvocation call;
    call.executablePath = *executable;
    call.arguments = execArguments(schemaPath, resultPath, folder);
    call.standardInput = prompt.toUtf8();
    call.environment = m_environment;
    call.currentDirectoryPath = folder;
    call.timeout = m_executionTimeout;
    const CodexProcessResult result = m_runner->run(call, cancellation);
    if (result.terminationStatus != 0)
        throw LocalCodexExecProviderError::failed(result.terminationStatus);

    const QByteArray bytes = readResult(resultPath);
    std::optional<CodexCapturePlan> plan;
    try {
        plan = CodexCapturePlan::fromJsonBytes(bytes);
    } catch (const JsonDecodeError&) {
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::invalidResult);
    }
    return CodexCapturePlanValidator::validate(*plan, capture, context, answers);
}

// The child could have put anything in the result's place: only a regular
// file of bounded size, reached without following a link, is read.
QByteArray LocalCodexExecProvider::readResult(const QString& path) const {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP)
            throw LocalCodexExecProviderError(LocalCodexExecProviderError::resultMissing);
        throwErrno("cannot open the Codex result");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwErrno("cannot read the Codex result");
    if (!S_ISREG(st.st_mode))
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::resultMissing);
    if (::fchmod(fd, 0600) != 0)
        throwErrno("cannot protect the Codex result");
    if (st.st_size < 1)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::resultMissing);
    if (st.st_size > maximumResultBytes)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::resultTooLarge);

    // One byte more than the cap, so a file that grew after fstat is caught.
    QByteArray bytes(maximumResultBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno("cannot read the Codex result");
        if (n == 0)
            break;
        got += n;
    }
    if (got > maximumResultBytes)
        throw LocalCodexExecProviderError(LocalCodexExecProviderError::resultTooLarge);
    bytes.truncate(got);
    return bytes;
}

void LocalCodexExecProvider::writeProtected(const QByteArray& bytes, const QString& path) {
    const QString temporary = path + u".tmp-"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throwErrno("cannot create a file for Codex");
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int saved = errno;
            ::close(fd);
            ::unlink(nativeTemporary.constData());
            errno = saved;
            throwErrno("cannot write a file for Codex");
        }
        written += n;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int saved = errno;
        ::unlink(nativeTemporary.constData());
        errno = saved;
        throwErrno("cannot write a file for Codex");
    }
    const QByteArray native = QFile::encodeName(path);
    if (::rename(nativeTemporary.constData(), native.constData()) != 0) {
        const int saved = errno;
        ::unlink(nativeTemporary.constData());
        errno = saved;
        throwErrno("cannot write a file for Codex");
    }
    if (::chmod(native.constData(), 0600) != 0)
        throwErrno("cannot protect a file for Codex");
}

QStringList LocalCodexExecProvider::execArguments(const QString& schemaPath, const QString& resultPath,
                                                  const QString& workingDirectoryPath) {
    QStringList arguments{u"exec"_s, u"--ephemeral"_s, u"--ignore-user-config"_s, u"--ignore-rules"_s,
                          u"--strict-config"_s, u"--skip-git-repo-check"_s, u"--sandbox"_s, u"read-only"_s};
    for (const char16_t* feature : {u"shell_tool", u"apps", u"browser_use", u"computer_use", u"plugins",
                                    u"image_generation", u"memories", u"unified_exec", u"shell_snapshot", u"hooks",
                                    u"skill_search", u"tool_suggest", u"browser_use_external", u"in_app_browser"}) {
        arguments.append(u"--disable"_s);
        arguments.append(QString::fromUtf16(feature));
    }
    arguments << u"--output-schema"_s << schemaPath << u"--output-last-message"_s << resultPath << u"-C"_s
              << workingDirectoryPath << u"-"_s;
    return arguments;
}
