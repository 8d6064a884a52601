/*
 * Decides whether a capture's items need a project and supplies one when they lack it.
 * requiresProjectContext() is the shared test; canConfirm() uses it to judge a list, and
 * assignFallbackProjectsIfNeeded() uses it to complete one, after which canConfirm() holds for the
 * same text.
 */
#include "planning/CaptureProjectAssociationPolicy.h"

#include "language/Localization.h"
#include "planning/CaptureCandidateStableID.h"
#include "planning/CodexCapturePlanValidationError.h"
#include "support/IcuRegex.h"

#include <algorithm>

namespace CaptureProjectAssociationPolicy {

namespace {

const IcuRegex& projectWording() {
    // Looks for a verb of starting or finishing within 16 characters of a project noun, in either
    // order. Being static, the pattern is built once.
    static const IcuRegex pattern(QStringLiteral(
        "(?:建立|创建|新建|启动|推进|完成|负责|围绕).{0,16}(?:项目|计划|上线|交付|发布|开发|改造|活动|筹备|复盘|目标)"
        "|(?:项目|计划|上线|交付|发布|开发|改造|活动|筹备|复盘|目标).{0,16}(?:建立|创建|新建|启动|推进|完成|拆分|待办|事项|交付)"));
    return pattern;
}

const IcuRegex& healthWording() {
    static const IcuRegex pattern(QStringLiteral("吃药|服药|用药|就医|健康"));
    return pattern;
}

qsizetype nonProjectCount(const QList<CaptureRouteCandidate>& candidates) {
    return std::count_if(candidates.cbegin(), candidates.cend(),
                         [](const CaptureRouteCandidate& c) { return c.type != CaptureCandidateType::project; });
}

} // namespace

bool requiresProjectContext(const QString& rawText, qsizetype nonProjectCandidateCount) {
    // One task with neutral wording needs no project, two do, and project wording needs one even
    // at a count of 0.
    return nonProjectCandidateCount >= 2 || projectWording().test(rawText);
}

bool canConfirm(const QString& rawText, const QList<CaptureRouteCandidate>& candidates) {
    if (!requiresProjectContext(rawText, nonProjectCount(candidates)))
        return true;
    return std::all_of(candidates.cbegin(), candidates.cend(), [](const CaptureRouteCandidate& c) {
        return c.type == CaptureCandidateType::project || c.projectID.has_value();
    });
}

void assignFallbackProjectsIfNeeded(QList<CaptureRouteCandidate>& candidates, const QUuid& captureID,
                                    const QString& rawText) {
    if (!requiresProjectContext(rawText, nonProjectCount(candidates)))
        return;
    // Indexes rather than pointers, because the append below may move the list's storage before
    // the items are updated.
    QList<qsizetype> unassigned;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (candidates[i].type != CaptureCandidateType::project && !candidates[i].projectID)
            unassigned.append(i);
    // The fallback is ours, not the model's: it goes beyond the plan's limits,
    // so a plan within them is never refused for want of room.
    if (unassigned.isEmpty())
        return;

    QStringList titles;
    for (qsizetype i : unassigned)
        titles.append(candidates[i].title);
    const bool health = healthWording().test(titles.join(u'\n'));
    // The two fallbacks use different references, so their identifiers are derived separately; the
    // same capture gets the same one again.
    const QUuid id = CaptureCandidateStableID::make(
        captureID, QString::fromUtf16(health ? healthFallbackReference : generalFallbackReference));
    const QString title = health ? L(QStringLiteral("生活")) : L(QStringLiteral("本次待办整理"));
    const QString outcome = health ? L(QStringLiteral("安排并跟进日常生活与健康事项"))
                                   : L(QStringLiteral("整理本次尚未归属的待办事项"));

    // Copied before the append: the fallback has no quotation of its own and borrows that of the
    // first item it takes in.
    const QString evidence = candidates[unassigned.first()].evidence;
    candidates.append(CaptureRouteCandidate(id, CaptureCandidateType::project, title, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, 0.8, evidence, CaptureProjectFields(outcome)));
    for (qsizetype i : unassigned)
        candidates[i].projectID = id;
}

} // namespace CaptureProjectAssociationPolicy
