/*
 * Turns a model's plan into clarification questions or route candidates, or throws at the first
 * failing check. validate() cleans a copy of the reply, checks its version and takes one of two
 * branches. candidates() handles new projects first, because objects refer to the identifiers
 * recorded for them, then the objects, then the fallback project, and last the search for clashing
 * identifiers. One set of references and one map of project identifiers are passed along this
 * path. A task's due time is worked out from quoted text; the model's own due dates are merely
 * checked for form.
 */
#include "planning/CodexCapturePlanValidator.h"

#include "domain/DomainValidationError.h"
#include "capture/CaptureTimeReading.h"
#include "planning/CaptureCandidateStableID.h"
#include "planning/CaptureProjectAssociationPolicy.h"
#include "planning/CodexCapturePlanLimits.h"
#include "planning/CodexCapturePlanValidationError.h"
#include "support/ConfusableSkeleton.h"
#include "support/IcuRegex.h"
#include "support/Ids.h"
#include "support/IsoDate.h"
#include "support/OutsideTextPlain.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace CodexCapturePlanValidator {

namespace {

using Error = CodexCapturePlanValidationError;
namespace Limit = CodexCapturePlanLimits;

// Marked noreturn so that a function returning a value may end in a call to it, as
// optionalDateTime() does.
[[noreturn]] void fail(Error::Code code, const QString& field = {}, int limit = 0) {
    throw Error(code, field, limit);
}

// The limit a length broke: the maximum when it is over, 0 when it is empty.
int brokenLimit(const QString& text, int maximum) {
    return Text::graphemeCount(text) > maximum ? maximum : 0;
}

enum class ReminderIntent { none, positive, negative };

bool validReference(const QString& text) {
    // Every allowed character is one UTF-16 unit, so the size is the length.
    if (text.isEmpty() || text.size() > Limit::reference)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                             u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

bool lengthWithin(const QString& text, qsizetype minimum, qsizetype maximum) {
    // Both bounds are inclusive, and a character of several UTF-16 units counts by grapheme
    // cluster, not by size().
    const qsizetype length = Text::graphemeCount(text);
    return length >= minimum && length <= maximum;
}

void validateCommon(const QString& reference, const QString& title, int titleLimit, const QString& titleField,
                    const QString& evidence, double confidence, const QString& captureText,
                    QSet<QString>& references) {
    if (!validReference(reference))
        fail(Error::invalidReference);
    if (references.contains(reference))
        fail(Error::duplicateReference);
    // The set is the caller's and is shared by projects and objects, so an object cannot reuse a
    // project's reference.
    references.insert(reference);
    if (!lengthWithin(title, 1, titleLimit))
        fail(Error::invalidLength, titleField, brokenLimit(title, titleLimit));
    // The evidence has to be a quotation from the capture; clarification answers do not count
    // here. The reported limit is 0 for empty or unquoted evidence and the maximum for evidence
    // that is too long.
    if (!lengthWithin(evidence, 1, Limit::evidence) || !Text::containsWholeCharacters(captureText, evidence))
        fail(Error::invalidEvidence, QStringLiteral("evidence"),
             Text::graphemeCount(evidence) > Limit::evidence ? Limit::evidence : 0);
    // NaN would slip past both comparisons, since each is false for it, so finiteness is tested as
    // well. 0 and 1 themselves are accepted.
    if (!std::isfinite(confidence) || confidence < 0 || confidence > 1)
        fail(Error::invalidConfidence);
}

// An absent identifier is fine and yields none; one that is given must parse and be in the
// allowlist, so the plan cannot point at a project or goal the context does not list.
std::optional<QUuid> allowedID(const std::optional<QString>& text, const QMap<QUuid, QString>& allowlist) {
    if (!text)
        return std::nullopt;
    const std::optional<QUuid> id = Ids::parse(*text);
    if (!id || !allowlist.contains(*id))
        fail(Error::invalidAssociation);
    return id;
}

// A date counts as readable only when it can also be written back: an offset
// may move a date at the edge of the years 0001-9999 out of them in UTC, and
// the capture's save would then fail after the plan was accepted.
std::optional<QDateTime> optionalDateTime(const std::optional<QString>& text, const QString& field) {
    if (!text)
        return std::nullopt;
    if (auto instant = IsoDate::parse(*text); instant && IsoDate::isWritable(*instant))
        return instant;
    fail(Error::invalidTaskFields, field);
}

std::optional<QDateTime> optionalDay(const std::optional<QString>& text, const QString& timezone) {
    if (!text)
        return std::nullopt;
    const QString field = QStringLiteral("task_fields.due_on");
    static const QRegularExpression dayPattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch match = dayPattern.match(*text);
    if (!match.hasMatch())
        fail(Error::invalidTaskFields, field);
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks digits alone: 2025-02-30 matches it but is no day, so QDate decides.
    if (!day.isValid())
        fail(Error::invalidTaskFields, field);
    const QDateTime start = ZonedCalendar::named(timezone.toUtf8()).startOfDay(day);
    if (!start.isValid() || !IsoDate::isWritable(start))
        fail(Error::invalidTaskFields, field);
    return start;
}

ReminderIntent reminderIntent(const QStringList& texts) {
    static const IcuRegex negative(QStringLiteral("(?:不要|无需|不用)(?:设置)?提醒"));
    static const IcuRegex positive(QStringLiteral("提醒我|请提醒|设置提醒|记得提醒|通知我|叫我"));
    // The line break keeps a phrase from matching across two texts, as when one ends in 提醒 and the
    // next begins with 我.
    const QString joined = texts.join(u'\n');
    // Refusal is tested first because it can contain a positive phrase: 不要提醒我 also matches 提醒我.
    // One refusal anywhere outweighs a request elsewhere.
    if (negative.test(joined))
        return ReminderIntent::negative;
    if (positive.test(joined))
        return ReminderIntent::positive;
    return ReminderIntent::none;
}

// The consistent ways to fill in a task's time fields; shapeOf() yields no value for a mixture.
enum class Shape { exact, date, period, none };

// A branch also demands that fields it has no use for are absent, so one stray field makes the
// combination fail. Date precision with relation by and a due day is a date; add a reminder or a
// label and nothing matches. The exact branch is the one that ignores remindAt, since a reminder
// may go with a clock time.
std::optional<Shape> shapeOf(TimePrecision precision, TimeRelation relation, bool dueAt, bool dueOn,
                             const std::optional<QString>& label, bool remindAt) {
    const bool hasLabel = label.has_value();
    if (precision == TimePrecision::exact && relation == TimeRelation::at && dueAt && !dueOn && !hasLabel)
        return Shape::exact;
    if (precision == TimePrecision::date && (relation == TimeRelation::on || relation == TimeRelation::by) &&
        !dueAt && dueOn && !hasLabel && !remindAt)
        return Shape::date;
    if (precision == TimePrecision::period && relation == TimeRelation::within && !dueAt && dueOn && hasLabel &&
        !label->isEmpty() && !remindAt)
        return Shape::period;
    if (precision == TimePrecision::none && relation == TimeRelation::none && !dueAt && !dueOn && !hasLabel &&
        !remindAt)
        return Shape::none;
    return std::nullopt;
}

CaptureTaskFields validatedTaskFields(const CodexTaskFieldsPlan& fields, const QString& captureText,
                                      const QMap<QString, QString>& answers, const QDateTime& anchorDate,
                                      const QString& timezone) {
    const auto domain = enumFromText<TaskDomain>(fields.domain);
    const auto priority = enumFromText<TaskPriority>(fields.priority);
    const auto precision = enumFromText<TimePrecision>(fields.timePrecision);
    const auto relation = enumFromText<TimeRelation>(fields.timeRelation);
    if (!domain)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.domain"));
    if (!priority)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.priority"));
    if (!precision)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.time_precision"));
    if (!relation)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.time_relation"));

    // The model's dates are read only to test their form; none is kept.
    const bool dueAt = optionalDateTime(fields.dueAt, QStringLiteral("task_fields.due_at")).has_value();
    const bool dueOn = optionalDay(fields.dueOn, timezone).has_value();
    const bool remindAt = optionalDateTime(fields.remindAt, QStringLiteral("task_fields.remind_at")).has_value();
    if (fields.timeLabel && Text::graphemeCount(*fields.timeLabel) > Limit::timeLabel)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.time_label"), Limit::timeLabel);
    const std::optional<Shape> shape = shapeOf(*precision, *relation, dueAt, dueOn, fields.timeLabel, remindAt);
    if (!shape)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.time_precision"));

    // A time may be quoted from a clarification answer as well as from the capture, unlike the
    // evidence validateCommon() checks.
    QStringList sources{captureText};
    sources.append(answers.values());
    const QString evidenceField = QStringLiteral("task_fields.time_evidence");
    if (fields.timeEvidence.size() > Limit::timeEvidenceItems)
        fail(Error::invalidTaskFields, evidenceField);
    for (const QString& fragment : fields.timeEvidence) {
        const bool quoted = std::any_of(sources.cbegin(), sources.cend(), [&fragment](const QString& source) {
            return Text::containsWholeCharacters(source, fragment);
        });
        if (!lengthWithin(fragment, 1, Limit::timeEvidence) || !quoted)
            fail(Error::invalidTaskFields, evidenceField, brokenLimit(fragment, Limit::timeEvidence));
    }

    // No quotation means no time: the plan has to say none throughout, and the task gets an empty
    // schedule. This returns before the reminder check, so wording such as 提醒我 does not reject an
    // undated task.
    if (fields.timeEvidence.isEmpty()) {
        if (*shape != Shape::none)
            fail(Error::invalidTaskFields, evidenceField);
        return CaptureTaskFields(*domain, *priority, TaskSchedule());
    }

    const QTimeZone zone(timezone.toUtf8());
    if (!zone.isValid())
        fail(Error::invalidTaskFields, QStringLiteral("timezone"));
    // The fragments are read as one phrase, relative to the anchor: 明天 and 下午三点 are joined to
    // 明天，下午三点. From here the schedule comes from this reading, and the shape the model claimed is
    // not consulted again.
    const ParsedTemporal parsed = CaptureTimeReading::read(fields.timeEvidence.join(u'\uFF0C'), anchorDate, zone);
    if (!parsed.ambiguities.isEmpty() || parsed.schedule.precision == TimePrecision::none)
        fail(Error::invalidTaskFields, evidenceField);

    const ReminderIntent intent = reminderIntent(sources);
    // The model may not add a reminder the user did not ask for; silence counts as not asking.
    if (remindAt && intent != ReminderIntent::positive)
        fail(Error::invalidTaskFields, QStringLiteral("task_fields.remind_at"));

    TaskSchedule schedule;
    if (parsed.schedule.precision == TimePrecision::exact) {
        if (!parsed.schedule.dueAt)
            fail(Error::invalidTaskFields, evidenceField);
        const QDateTime due = *parsed.schedule.dueAt;
        // The reminder is set to the due instant itself. With 提醒我 in the text and a due time of
        // 15:00 it is 15:00, whether the plan's remind_at was absent or named another time.
        schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt,
                                intent == ReminderIntent::positive ? std::optional(due) : std::nullopt);
    } else {
        // A reminder needs a clock time.
        if (intent == ReminderIntent::positive)
            fail(Error::invalidTaskFields, QStringLiteral("task_fields.remind_at"));
        schedule = parsed.schedule;
    }
    try {
        // The schedule's own rules get the final say, and their error is turned into this
        // validator's, so a caller has one type to handle for a bad schedule.
        schedule.validate();
    } catch (const DomainValidationError&) {
        fail(Error::invalidTaskFields, evidenceField);
    }
    return CaptureTaskFields(*domain, *priority, schedule);
}

CaptureCandidateProviderResult questions(const CodexCapturePlan& plan) {
    const auto& planned = plan.clarificationQuestions;
    // Questions and results exclude each other: a plan that asks may not also propose, and one
    // that claims to need clarification must ask 1 to 3 questions.
    if (!plan.newProjects.isEmpty() || !plan.objects.isEmpty() || planned.isEmpty() || planned.size() > Limit::questions)
        fail(Error::invalidClarification);
    QSet<QString> seen;
    QList<CaptureClarificationQuestion> out;
    for (const CodexClarificationQuestion& q : planned) {
        if (!validReference(q.id) || seen.contains(q.id) || !lengthWithin(q.question, 1, Limit::question) ||
            !lengthWithin(q.whyNeeded, 1, Limit::whyNeeded))
            fail(Error::invalidClarification);
        seen.insert(q.id);
        out.append(CaptureClarificationQuestion(q.id, q.question, q.whyNeeded));
    }
    return CaptureCandidateProviderResult::clarification(std::move(out));
}

CaptureRouteCandidate objectCandidate(const CodexObjectPlan& object, const AmbrelCapture& capture,
                                      const CaptureCandidateProviderContext& context,
                                      const QMap<QString, QString>& answers,
                                      const QMap<QString, QUuid>& newProjectIDs, QSet<QString>& references) {
    // Projects have a list of their own in the plan, so an object typed project is refused, as is
    // unknown or a word that is no type.
    const std::optional<CaptureCandidateType> type = enumFromText<CaptureCandidateType>(object.type);
    if (!type || *type == CaptureCandidateType::project || *type == CaptureCandidateType::unknown)
        fail(Error::invalidType);
    const bool isTask = *type == CaptureCandidateType::task;
    // This registers the reference too. The title limit depends on the type: 130 characters pass
    // for a waiting item (limit 160) and fail for a task (limit 120).
    validateCommon(object.ref, object.title, isTask ? Limit::taskTitle : Limit::objectTitle,
                   isTask ? QStringLiteral("objects.task.title") : QStringLiteral("objects.title"), object.evidence,
                   object.confidence, capture.rawText, references);
    const int bodyLimit = isTask ? Limit::taskBody : Limit::objectBody;
    if (object.body && Text::graphemeCount(*object.body) > bodyLimit)
        fail(Error::invalidLength, isTask ? QStringLiteral("objects.task.body") : QStringLiteral("objects.body"),
             bodyLimit);
    // A reason must quote the capture whatever the type, though the candidate built below keeps it
    // for decisions alone.
    if (object.reason &&
        (Text::graphemeCount(*object.reason) > Limit::reason || !Text::containsWholeCharacters(capture.rawText, *object.reason)))
        fail(Error::invalidEvidence, QStringLiteral("reason"),
             Text::graphemeCount(*object.reason) > Limit::reason ? Limit::reason : 0);

    if (object.existingProjectID && object.newProjectRef)
        fail(Error::invalidAssociation);
    std::optional<QUuid> projectID;
    if (object.newProjectRef) {
        // Relies on the new projects having been handled already. The identifier found may be that
        // of an existing project with a look-alike title.
        const auto it = newProjectIDs.constFind(*object.newProjectRef);
        if (it == newProjectIDs.cend())
            fail(Error::invalidAssociation);
        projectID = *it;
    } else {
        projectID = allowedID(object.existingProjectID, context.projects);
    }
    const std::optional<QUuid> goalID = allowedID(object.goalID, context.goals);

    std::optional<CaptureTaskFields> taskFields;
    if (isTask) {
        // Task fields and the task type go together: missing on a task or present on another type,
        // they are an error.
        if (!object.taskFields)
            fail(Error::invalidTaskFields, QStringLiteral("task_fields"));
        taskFields = validatedTaskFields(*object.taskFields, capture.rawText, answers, context.anchorDate,
                                         context.timezone);
    } else if (object.taskFields) {
        fail(Error::invalidTaskFields, QStringLiteral("task_fields"));
    }

    std::optional<CaptureWaitingFields> waitingFields;
    if (*type == CaptureCandidateType::waiting) {
        if (!object.waitingFields)
            fail(Error::invalidWaitingFields, QStringLiteral("waiting_fields"));
        if (!lengthWithin(object.waitingFields->waitingFor, 1, Limit::waitingFor))
            fail(Error::invalidWaitingFields, QStringLiteral("waiting_fields.waiting_for"),
                 brokenLimit(object.waitingFields->waitingFor, Limit::waitingFor));
        // Unlike a task's due date, the follow-up time is taken from the model as parsed, not
        // reread from quoted text.
        waitingFields = CaptureWaitingFields(
            object.waitingFields->waitingFor,
            optionalDateTime(object.waitingFields->followUpAt, QStringLiteral("waiting_fields.follow_up_at")));
    } else if (object.waitingFields) {
        fail(Error::invalidWaitingFields, QStringLiteral("waiting_fields"));
    }

    return CaptureRouteCandidate(CaptureCandidateStableID::make(capture.id, object.ref), *type, object.title,
                                 object.body,
                                 *type == CaptureCandidateType::decision ? object.reason : std::nullopt, goalID,
                                 projectID, object.confidence, object.evidence, std::nullopt, taskFields,
                                 waitingFields);
}

// Two candidates with one identifier would overwrite each other when
// committed; the mixing of references is not one-to-one, and a model may
// itself use a fallback project's reference.
void requireDistinctIdentifiers(const QList<CaptureRouteCandidate>& candidates, bool fallbackAdded) {
    // Different references can clash. Take two of 17 characters, one with "a" at both ends, the
    // other beginning with "b" and ending in "B", the rest alike. Their ends add 31 × 97 + 97 =
    // 3104 and 31 × 98 + 66 = 3104 to byte 0, so the identifiers are equal.
    QSet<QUuid> seen;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The fallback is appended last, so a clash at the final index with fallbackAdded set is
        // the fallback's; other clashes come from the plan's own references.
        if (seen.contains(candidates[i].id))
            fail(fallbackAdded && i == candidates.size() - 1 ? Error::invalidAssociation : Error::duplicateReference);
        seen.insert(candidates[i].id);
    }
}

// The existing project a proposed title reads as: the same title, or one
// that looks the same (a Cyrillic «А» for a Latin "A"), the same title first.
// Two projects shown alike would leave the user to guess which one an item
// went to.
std::optional<QUuid> lookalikeProject(const QString& title, const QMap<QUuid, QString>& projects,
                                      const QMultiHash<QString, QUuid>& bySkeleton) {
    const QList<QUuid> alike = bySkeleton.values(ConfusableSkeleton::of(Text::trimmed(title)));
    if (alike.isEmpty())
        return std::nullopt;
    for (const QUuid& id : alike)
        if (Text::canonicallyEqual(Text::trimmed(projects.value(id)), Text::trimmed(title)))
            return id;
    // A hash has no dependable order, so the smallest identifier is taken to give the same answer
    // each time.
    return *std::min_element(alike.cbegin(), alike.cend());
}

CaptureCandidateProviderResult candidates(const CodexCapturePlan& plan, const AmbrelCapture& capture,
                                          const CaptureCandidateProviderContext& context,
                                          const QMap<QString, QString>& answers) {
    // At least one entry is needed in all: an empty plan without questions is refused, while one
    // project and no object is enough. The bounds, 5 projects and 20 objects, are checked before
    // the fallback can add one more.
    const qsizetype total = plan.newProjects.size() + plan.objects.size();
    if (!plan.clarificationQuestions.isEmpty() || plan.newProjects.size() > Limit::newProjects ||
        plan.objects.size() > Limit::objects || total < 1)
        fail(Error::invalidCount);

    QSet<QString> references;
    QMap<QString, QUuid> newProjectIDs;
    QList<CaptureRouteCandidate> out;
    QMultiHash<QString, QUuid> existingBySkeleton;
    if (!plan.newProjects.isEmpty())
        for (auto it = context.projects.cbegin(); it != context.projects.cend(); ++it)
            existingBySkeleton.insert(ConfusableSkeleton::of(Text::trimmed(it.value())), it.key());
    for (const CodexNewProjectPlan& project : plan.newProjects) {
        validateCommon(project.ref, project.title, Limit::projectTitle, QStringLiteral("new_projects.title"),
                       project.evidence, project.confidence, capture.rawText, references);
        if (!lengthWithin(project.outcome, 1, Limit::outcome))
            fail(Error::invalidLength, QStringLiteral("new_projects.outcome"), brokenLimit(project.outcome, Limit::outcome));
        // Checked before the look-alike test, so a bad goal rejects the plan even when the project
        // is not created.
        const std::optional<QUuid> goalID = allowedID(project.goalID, context.goals);
        // Its items file under the existing project; no second one is made.
        if (const auto existing = lookalikeProject(project.title, context.projects, existingBySkeleton)) {
            // The reference now leads to the existing identifier, so objects naming it need no
            // special case. Two new projects may end up at the same one.
            newProjectIDs.insert(project.ref, *existing);
            continue;
        }
        const QUuid id = CaptureCandidateStableID::make(capture.id, project.ref);
        newProjectIDs.insert(project.ref, id);
        out.append(CaptureRouteCandidate(id, CaptureCandidateType::project, project.title, std::nullopt,
                                         std::nullopt, goalID, std::nullopt, project.confidence, project.evidence,
                                         CaptureProjectFields(project.outcome)));
    }
    for (const CodexObjectPlan& object : plan.objects)
        out.append(objectCandidate(object, capture, context, answers, newProjectIDs, references));

    // The size shows whether a fallback was added, which requireDistinctIdentifiers() needs in
    // order to name the right error.
    const qsizetype before = out.size();
    CaptureProjectAssociationPolicy::assignFallbackProjectsIfNeeded(out, capture.id, capture.rawText);
    requireDistinctIdentifiers(out, out.size() > before);
    return CaptureCandidateProviderResult::candidates(std::move(out));
}

// The model's own words as they will be shown and kept: no direction
// control or other control character of its reply acts on the inbox, an
// editor or the data file ("invoice\u202Egpj.exe" reads as written, not as
// "invoiceexe.jpg"). Evidence and reasons quote the capture and are checked
// against it as they are.
CodexCapturePlan withoutControls(CodexCapturePlan plan) {
    // A title's line breaks ("\r\n" as one) become a space.
    const auto oneLine = [](QString& text) {
        // Trimming comes last, so line breaks at the ends, by then spaces, go too: "\nPlan\n"
        // becomes "Plan".
        text = Text::trimmed(OutsideText::plain(text, true).replace(u'\n', u' '));
    };
    const auto lines = [](QString& text) { text = OutsideText::plain(text, true); };
    for (CodexClarificationQuestion& q : plan.clarificationQuestions) {
        oneLine(q.question);
        oneLine(q.whyNeeded);
    }
    for (CodexNewProjectPlan& project : plan.newProjects) {
        oneLine(project.title);
        lines(project.outcome);
    }
    for (CodexObjectPlan& object : plan.objects) {
        oneLine(object.title);
        if (object.body)
            lines(*object.body);
        if (object.waitingFields)
            oneLine(object.waitingFields->waitingFor);
        if (object.taskFields && object.taskFields->timeLabel)
            oneLine(*object.taskFields->timeLabel);
    }
    return plan;
}

} // namespace

CaptureCandidateProviderResult validate(const CodexCapturePlan& reply, const AmbrelCapture& capture,
                                        const CaptureCandidateProviderContext& context,
                                        const QMap<QString, QString>& clarificationAnswers) {
    // Cleaning comes first, so lengths are measured on the text that will be kept; a title of
    // spaces alone is empty by then and fails its minimum of 1. The caller's reply is left
    // unchanged.
    const CodexCapturePlan plan = withoutControls(reply);
    if (plan.schemaVersion != u"1.0")
        fail(Error::schemaVersion);
    // The flag alone picks the branch, and each branch refuses a plan that also holds entries
    // belonging to the other.
    if (plan.needsClarification)
        return questions(plan);
    return candidates(plan, capture, context, clarificationAnswers);
}

} // namespace CodexCapturePlanValidator
