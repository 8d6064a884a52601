#include "stores/EngineFailureReason.h"

#include "engines/CodexProcessRunnerError.h"
#include "engines/CustomAPICaptureProviderError.h"
#include "engines/LocalCodexExecProviderError.h"
#include "language/Localization.h"
#include "planning/CaptureCandidateProviderAvailability.h"
#include "planning/CodexCapturePlanValidationError.h"

namespace {

QString planRefusal(CodexCapturePlanValidationError::Code code) {
    using E = CodexCapturePlanValidationError;
    switch (code) {
    case E::schemaVersion:
        return L(QStringLiteral("schema_version 不是 1.0"));
    case E::invalidClarification:
        return L(QStringLiteral("反问不合要求"));
    case E::invalidCount:
        return L(QStringLiteral("对象数量不合要求"));
    case E::invalidReference:
        return L(QStringLiteral("引用无效"));
    case E::duplicateReference:
        return L(QStringLiteral("引用重复"));
    case E::invalidEvidence:
        return L(QStringLiteral("evidence 不是原文的连续片段"));
    case E::invalidLength:
        return L(QStringLiteral("字段长度超出限制"));
    case E::invalidConfidence:
        return L(QStringLiteral("confidence 不在 0 到 1 之间"));
    case E::invalidAssociation:
        return L(QStringLiteral("对象没有按要求关联项目"));
    case E::invalidType:
        return L(QStringLiteral("对象类型无效"));
    case E::invalidTaskFields:
        return L(QStringLiteral("task_fields 无效"));
    case E::invalidWaitingFields:
        return L(QStringLiteral("waiting_fields 无效"));
    }
    return {};
}

QString endpointReason(const CustomAPICaptureProviderError& error, std::chrono::milliseconds deadline) {
    using E = CustomAPICaptureProviderError;
    switch (error.code()) {
    case E::httpStatus:
        return QStringLiteral("HTTP ") + QString::number(error.status());
    case E::notConfigured:
        return L(QStringLiteral("未配置"));
    case E::inputTooLong:
        return L(QStringLiteral("原文超过 4000 字"));
    case E::networkFailed:
        return L(QStringLiteral("无法连接或连接中断"));
    case E::timedOut:
        return L(QStringLiteral("%@ 秒内没有完整回复"), {EngineFailureReason::seconds(deadline)});
    case E::emptyContent:
        return L(QStringLiteral("回复中没有内容"));
    case E::responseTooLarge:
        return L(QStringLiteral("回复过大"));
    case E::invalidJSON:
    case E::invalidResult:
        break;
    }
    return L(QStringLiteral("回复不是 JSON 计划"));
}

QString codexReason(const LocalCodexExecProviderError& error) {
    using E = LocalCodexExecProviderError;
    switch (error.code()) {
    case E::executableMissing:
        return label(CaptureCandidateProviderAvailability::executableMissing);
    case E::loggedOut:
        return label(CaptureCandidateProviderAvailability::loggedOut);
    case E::processFailed:
        return L(QStringLiteral("进程异常退出（状态 %@）"), {QString::number(error.terminationStatus().value_or(-1))});
    case E::resultMissing:
        return L(QStringLiteral("没有写出结果"));
    case E::resultTooLarge:
        return L(QStringLiteral("结果过大"));
    case E::invalidResult:
        return L(QStringLiteral("回复不是 JSON 计划"));
    case E::temporaryDirectory:
        return L(QStringLiteral("无法创建临时文件夹"));
    }
    return {};
}

QString runnerReason(const CodexProcessRunnerError& error) {
    switch (error.code()) {
    case CodexProcessRunnerError::timedOut:
        return L(QStringLiteral("超时未完成"));
    case CodexProcessRunnerError::outputLimitExceeded:
        return L(QStringLiteral("输出过多"));
    case CodexProcessRunnerError::launchFailed:
        return L(QStringLiteral("无法启动"));
    case CodexProcessRunnerError::busy:
    case CodexProcessRunnerError::cancelled:
        break;
    }
    return L(QStringLiteral("未完成"));
}

} // namespace

namespace EngineFailureReason {

QString seconds(std::chrono::milliseconds deadline) {
    return QString::number((deadline.count() + 999) / 1000);
}

QString of(std::exception_ptr error, std::chrono::milliseconds endpointDeadline) {
    try {
        std::rethrow_exception(error);
    } catch (const CustomAPICaptureProviderError& e) {
        return endpointReason(e, endpointDeadline);
    } catch (const CodexCapturePlanValidationError& e) {
        return L(QStringLiteral("计划未通过检查：%@"), {planRefusal(e.code())});
    } catch (const LocalCodexExecProviderError& e) {
        return codexReason(e);
    } catch (const CodexProcessRunnerError& e) {
        return runnerReason(e);
    } catch (...) {
    }
    return L(QStringLiteral("未完成"));
}

} // namespace EngineFailureReason
