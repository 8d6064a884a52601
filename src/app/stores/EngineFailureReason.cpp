/*
 * Puts a failed engine run into a short reason to show the user. of() rethrows the stored
 * exception and passes it, by type, to a helper for endpoint, plan, local Codex or runner errors.
 * The helpers deal first with codes that need a number or a borrowed label, then look up the
 * others in constant tables through worded(). isNeverSetUp() sorts the same kind of exception
 * without wording it. Nothing is kept between calls but the fixed tables.
 */
#include "stores/EngineFailureReason.h"

#include "engines/CodexProcessRunnerError.h"
#include "engines/CustomAPICaptureProviderError.h"
#include "engines/LocalCodexExecProviderError.h"
#include "language/Localization.h"
#include "planning/CaptureCandidateProviderAvailability.h"
#include "planning/CodexCapturePlanValidationError.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

// The text is a plain pointer to a literal, which lets the tables be constexpr.
template <typename Code> struct Wording {
    Code code;
    const char16_t* text;
};

// The words `table` gives `code`, or those of `fallback` for a code it leaves
// out (which need no words of their own, or are never thrown).
template <typename Code, std::size_t N>
QString worded(Code code, const Wording<Code> (&table)[N], const char16_t* fallback) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [code](const Wording<Code>& wording) { return wording.code == code; });
    const char16_t* text = found != std::end(table) ? found->text : fallback;
    // A null fallback gives an empty string for a code the table leaves out.
    return text ? L(QString::fromUtf16(text)) : QString();
}

// What a plan's field is called in a refusal: the titles and bodies a user
// knows by name, the rest as the schema names them.
QString fieldName(const QString& field) {
    // Built once, on first use, with the untranslated words; L() is applied at each call.
    static const QHash<QString, const char16_t*> names{
        {QStringLiteral("new_projects.title"), u"项目标题"},   {QStringLiteral("objects.task.title"), u"任务标题"},
        {QStringLiteral("objects.title"), u"对象标题"},            {QStringLiteral("new_projects.outcome"), u"项目的预期结果"},
        {QStringLiteral("objects.task.body"), u"任务正文"},    {QStringLiteral("objects.body"), u"对象正文"},
        {QStringLiteral("waiting_fields.waiting_for"), u"等待对象"},
    };
    const auto it = names.constFind(field);
    // An unknown field comes back unchanged, which fieldRefusal() relies on to tell a schema name
    // from a worded one.
    return it != names.cend() ? L(QString::fromUtf16(*it)) : field;
}

// A refusal that names its field and limit: "任务标题超过 120 个字",
// "task_fields.time_evidence 无效".
std::optional<QString> fieldRefusal(const CodexCapturePlanValidationError& error) {
    using E = CodexCapturePlanValidationError;
    // Without a field there is nothing to name; of() then uses planRefusal(), as it does for the
    // codes that reach the end of this function.
    if (error.field().isEmpty())
        return std::nullopt;
    const QString name = fieldName(error.field());
    // A schema name keeps a space before the Chinese that follows it.
    const bool named = name != error.field();
    // A limit above 0 is read as a text that is too long, whatever the code. This has to come
    // before the invalidLength test, which takes the same code without a limit to mean an empty
    // field.
    if (error.limit() > 0)
        return L(named ? QStringLiteral("%@超过 %@ 个字") : QStringLiteral("%@ 超过 %@ 个字"),
                 {name, QString::number(error.limit())});
    if (error.code() == E::invalidLength)
        return L(QStringLiteral("%@为空"), {name});
    if (error.code() == E::invalidEvidence)
        return L(QStringLiteral("%@ 不是原文的连续片段"), {name});
    if (error.code() == E::invalidTaskFields || error.code() == E::invalidWaitingFields)
        return L(QStringLiteral("%@ 无效"), {name});
    return std::nullopt;
}

QString planRefusal(CodexCapturePlanValidationError::Code code) {
    using E = CodexCapturePlanValidationError;
    static constexpr Wording<E::Code> table[] = {
        {E::schemaVersion, u"schema_version 不是 1.0"},
        {E::invalidClarification, u"反问不合要求"},
        {E::invalidCount, u"对象数量不合要求"},
        {E::invalidReference, u"引用无效"},
        {E::duplicateReference, u"引用重复"},
        {E::invalidEvidence, u"evidence 不是原文的连续片段"},
        {E::invalidLength, u"字段长度超出限制"},
        {E::invalidConfidence, u"confidence 不在 0 到 1 之间"},
        {E::invalidAssociation, u"对象没有按要求关联项目"},
        {E::invalidType, u"对象类型无效"},
        {E::invalidTaskFields, u"task_fields 无效"},
        {E::invalidWaitingFields, u"waiting_fields 无效"},
    };
    // Comparing the sizes stops the build when a code is added to the enum without its text.
    static_assert(std::size(table) == EnumTable<E::Code>::cases.size(), "every refusal has its words");
    return worded(code, table, nullptr);
}

QString endpointReason(const CustomAPICaptureProviderError& error, std::chrono::milliseconds deadline) {
    using E = CustomAPICaptureProviderError;
    // Tested before the general status case, which would otherwise show a bare "HTTP 429". The
    // waiting time is given when the error carries one.
    if (error.code() == E::httpStatus && error.status() == 429) {
        // A server limiting requests is no fault of the address or the key.
        if (const std::optional<qint64> after = error.retryAfterSeconds())
            return L(QStringLiteral("HTTP 429：服务器正在限制请求，%@ 秒后可再试"), {QString::number(*after)});
        return L(QStringLiteral("HTTP 429：服务器正在限制请求，请稍后再试"));
    }
    if (error.code() == E::httpStatus)
        return QStringLiteral("HTTP ") + QString::number(error.status());
    // The error does not supply the time allowed, so the caller's deadline is worded here; it
    // plays no part in the other reasons.
    if (error.code() == E::timedOut)
        return L(QStringLiteral("%@ 秒内没有完整回复"), {EngineFailureReason::seconds(deadline)});
    static constexpr Wording<E::Code> table[] = {
        {E::notConfigured, u"未配置"},
        {E::inputTooLong, u"原文超过 4000 字"},
        {E::networkFailed, u"无法连接或连接中断"},
        {E::emptyContent, u"回复中没有内容"},
        {E::unreadableReply, u"回复无法读取（不是可读的 JSON）"},
        {E::responseTooLarge, u"回复过大"},
        {E::outputLimitReached, u"回复在模型的输出上限处被截断"},
    };
    // invalidJSON and invalidResult alike: what came back is no plan.
    return worded(error.code(), table, u"回复不是 JSON 计划");
}

QString codexReason(const LocalCodexExecProviderError& error) {
    using E = LocalCodexExecProviderError;
    // These two codes borrow the availability labels, so a missing program or a logged-out state
    // reads the same in both places.
    if (error.code() == E::executableMissing)
        return label(CaptureCandidateProviderAvailability::executableMissing);
    if (error.code() == E::loggedOut)
        return label(CaptureCandidateProviderAvailability::loggedOut);
    // A process that left no termination status is shown with -1.
    if (error.code() == E::processFailed)
        return L(QStringLiteral("进程异常退出（状态 %@）"), {QString::number(error.terminationStatus().value_or(-1))});
    static constexpr Wording<E::Code> table[] = {
        {E::resultMissing, u"没有写出结果"},
        {E::resultTooLarge, u"结果过大"},
        {E::invalidResult, u"回复不是 JSON 计划"},
        {E::temporaryDirectory, u"无法创建临时文件夹"},
    };
    return worded(error.code(), table, nullptr);
}

QString runnerReason(const CodexProcessRunnerError& error) {
    using E = CodexProcessRunnerError;
    static constexpr Wording<E::Code> table[] = {
        {E::timedOut, u"超时未完成"},
        {E::outputLimitExceeded, u"输出过多"},
        {E::launchFailed, u"无法启动"},
    };
    // busy and cancelled: the run just did not finish.
    return worded(error.code(), table, u"未完成");
}

} // namespace

namespace EngineFailureReason {

QString seconds(std::chrono::milliseconds deadline) {
    // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 2000 ms gives 2999 / 1000 =
    // 2. A deadline under a second therefore shows as 1, not 0.
    return QString::number((deadline.count() + 999) / 1000);
}

QString of(std::exception_ptr error, std::chrono::milliseconds endpointDeadline) {
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const CustomAPICaptureProviderError& e) {
        return endpointReason(e, endpointDeadline);
    } catch (const CodexCapturePlanValidationError& e) {
        // The refusal that names its field is preferred, with the general words for the code as
        // fallback.
        return L(QStringLiteral("计划未通过检查：%@"), {fieldRefusal(e).value_or(planRefusal(e.code()))});
    } catch (const LocalCodexExecProviderError& e) {
        return codexReason(e);
    } catch (const CodexProcessRunnerError& e) {
        return runnerReason(e);
    } catch (...) {
    }
    return L(QStringLiteral("未完成"));
}

// True for just two local Codex errors, a missing program and a logged-out state. Other exceptions
// give false, including an endpoint error that says it is not configured.
bool isNeverSetUp(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalCodexExecProviderError& codex) {
        return codex.code() == LocalCodexExecProviderError::executableMissing ||
               codex.code() == LocalCodexExecProviderError::loggedOut;
    } catch (...) {
        return false;
    }
}

} // namespace EngineFailureReason
