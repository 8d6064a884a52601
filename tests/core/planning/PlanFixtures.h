/*
 * Builds captures, provider contexts and plans that agree with one another, so a test states just
 * the part it cares about. Objects and projects are made first and the plan gathers them, while
 * the capture and the context supply the text, the known ids and the time zone. Everything hangs
 * on one fixed anchor and fixed ids, so a test can spell out exact results.
 */
#pragma once

// Small builders of model plans for the validator's tests.

#include "capture/AmbrelCapture.h"
#include "planning/CaptureCandidateProviderContext.h"
#include "planning/CodexCapturePlan.h"
#include "support/Ids.h"
#include "support/IsoDate.h"

#include <functional>

namespace PlanFixtures {

// Dereferences the parse result without a check, so the text must be a well-formed UUID literal.
inline QUuid uuid(const char* text) {
    return *Ids::parse(QString::fromLatin1(text));
}

inline const QUuid captureID = uuid("6F1C2A3B-4D5E-4F60-A1B2-C3D4E5F6A7B8");
inline const QUuid projectID = uuid("A0000000-0000-4000-8000-000000000001");
inline const QUuid goalID = uuid("B0000000-0000-4000-8000-000000000002");
// 08:30 on Friday 1 May 2026 in Shanghai.
inline const QDateTime anchor = *IsoDate::parse(u"2026-05-01T00:30:00Z");

// Replaces the id that received() gave with a known one, so ids derived from the capture can be
// written down in a test.
inline AmbrelCapture capture(const QString& rawText, const QUuid& id = captureID) {
    AmbrelCapture c = AmbrelCapture::received(std::nullopt, rawText, TaskSource::macText, anchor, anchor);
    c.id = id;
    return c;
}

inline CaptureCandidateProviderContext context(const QString& timezone = QStringLiteral("Asia/Shanghai")) {
    return CaptureCandidateProviderContext({{projectID, QStringLiteral("客户项目")}},
                                           {{goalID, QStringLiteral("增长")}}, {}, anchor, timezone);
}

inline CodexTaskFieldsPlan noTime() {
    return CodexTaskFieldsPlan(QStringLiteral("work"), QStringLiteral("normal"), QStringLiteral("none"),
                               QStringLiteral("none"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// Due at 07:00 UTC on 2 May, which is 15:00 in Shanghai and 30.5 hours after the anchor. The due
// moment is filled and the due day stays empty.
inline CodexTaskFieldsPlan exactAt(QStringList evidence, std::optional<QString> remindAt = std::nullopt) {
    return CodexTaskFieldsPlan(QStringLiteral("work"), QStringLiteral("high"), QStringLiteral("exact"),
                               QStringLiteral("at"), QStringLiteral("2026-05-02T07:00:00Z"), std::nullopt,
                               std::nullopt, std::move(remindAt), std::move(evidence));
}

// The reverse of exactAt(): fills the day after the anchor's Shanghai date and leaves the exact
// moment empty.
inline CodexTaskFieldsPlan onDay(QStringList evidence, const QString& relation = QStringLiteral("on")) {
    return CodexTaskFieldsPlan(QStringLiteral("life"), QStringLiteral("low"), QStringLiteral("date"), relation,
                               std::nullopt, QStringLiteral("2026-05-02"), std::nullopt, std::nullopt,
                               std::move(evidence));
}

inline CodexObjectPlan object(const QString& ref, const QString& type, const QString& title, const QString& evidence) {
    return CodexObjectPlan(ref, type, title, std::nullopt, std::nullopt, evidence, 0.9, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt);
}

inline CodexObjectPlan task(const QString& ref, const QString& title, const QString& evidence,
                            CodexTaskFieldsPlan fields = noTime()) {
    CodexObjectPlan o = object(ref, QStringLiteral("task"), title, evidence);
    o.taskFields = std::move(fields);
    return o;
}

inline CodexNewProjectPlan project(const QString& ref, const QString& title, const QString& evidence) {
    return CodexNewProjectPlan(ref, title, QStringLiteral("按时交付"), std::nullopt, evidence, 0.8);
}

inline CodexCapturePlan plan(QList<CodexNewProjectPlan> projects, QList<CodexObjectPlan> objects) {
    return CodexCapturePlan(false, {}, std::move(projects), std::move(objects));
}

using PlanEdit = std::function<void(CodexCapturePlan&)>;

} // namespace PlanFixtures

// Lets a QTest data column carry an edit function; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PlanFixtures::PlanEdit)
