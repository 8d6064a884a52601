/*
 * Compares the record an editor opened with the one held now and turns the difference into one
 * localized sentence, or nullopt when there is nothing to say. Both functions test in the same
 * order: gone or deleted, then unchanged, then changed. For a task the differing fields are also
 * named, and which kind of field differs decides what the sentence promises about saving.
 */
#include "views/editors/EditedElsewhere.h"

#include "language/Localization.h"

#include <QStringList>

namespace EditedElsewhere {

std::optional<QString> taskLine(const AmbrelTask& opened, const AmbrelTask* now) {
    if (!now || now->deletedAt)
        return L(QStringLiteral("这条待办已在别处被删除，修改无法再保存。"));
    // Both must match: a new updatedAt under the same version still counts as a change.
    if (now->version == opened.version && now->updatedAt == opened.updatedAt)
        return std::nullopt;
    // The form's own fields, which a save writes as the form shows them.
    QStringList formFields;
    if (now->title != opened.title)
        formFields.append(L(QStringLiteral("标题")));
    if (now->note != opened.note)
        formFields.append(L(QStringLiteral("备注")));
    if (now->domain != opened.domain)
        formFields.append(L(QStringLiteral("领域")));
    if (now->priority != opened.priority)
        formFields.append(L(QStringLiteral("优先级")));
    if (!(now->schedule == opened.schedule))
        formFields.append(L(QStringLiteral("时间")));
    if (now->projectID != opened.projectID)
        formFields.append(L(QStringLiteral("所属项目")));
    if (now->recurrenceRule != opened.recurrenceRule || now->recurrenceTime != opened.recurrenceTime)
        formFields.append(L(QStringLiteral("每天重复")));
    QStringList changes;
    if (now->status != opened.status)
        changes.append(now->status == TaskStatus::completed ? L(QStringLiteral("已完成"))
                       : now->status == TaskStatus::cancelled ? L(QStringLiteral("已取消"))
                                                              : L(QStringLiteral("重新打开")));
    // The status goes first and stays out of formFields, because the closing sentence depends on
    // whether any form field changed.
    changes.append(formFields);
    // Joined a pair at a time: the separator is the language's own.
    const auto joined = [](const QStringList& items) {
        // value(0) yields an empty string for an empty list. Items A, B, C grow to A、B and then
        // A、B、C.
        QString text = items.value(0);
        for (qsizetype i = 1; i < items.size(); ++i)
            text = L(QStringLiteral("%@、%@"), {text, items.at(i)});
        return text;
    };
    // The record moved on, but none of the fields compared above differ, so there is nothing to
    // name.
    if (changes.isEmpty())
        return L(QStringLiteral("这条待办刚在别处被更改。保存会保留那次更改和你的修改。"));
    // Only the status can be in the list here.
    if (formFields.isEmpty())
        return L(QStringLiteral("这条待办刚在别处被更改：%@。保存会保留这一更改和你的修改。"),
                 {joined(changes)});
    return L(QStringLiteral("这条待办刚在别处被更改：%@。保存时，表单中的各项以你看到的为准，其余更改会保留。"),
             {joined(changes)});
}

std::optional<QString> projectLine(const AmbrelProject& opened, const AmbrelProject* now) {
    if (!now || now->deletedAt)
        return L(QStringLiteral("这个项目已在别处被删除，修改无法再保存。"));
    if (now->version == opened.version && now->updatedAt == opened.updatedAt)
        return std::nullopt;
    return L(QStringLiteral("这个项目刚在别处被更改。保存时，表单中的各项以你看到的为准。"));
}

} // namespace EditedElsewhere
