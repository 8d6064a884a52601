/*
 * Connects each control's signal to a lambda that writes a draft field and then calls the changed
 * callback. The lambdas hold the fields by reference with the sheet as context object, so a field
 * must stay in place until the sheet or its control is gone. Dates take a longer path: showInstant
 * turns an instant into wall-clock digits for the picker, and pickedInstant turns picked digits
 * back into an instant.
 */
#include "views/editors/EditorBinding.h"

#include "views/components/TaskClock.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

EditorBinding::EditorBinding(QObject* sheet, std::function<void()> changed)
    : m_sheet(sheet), m_changed(std::move(changed)) {}

void EditorBinding::text(QLineEdit* field, QString& target) const {
    // textEdited, unlike textChanged, is not emitted by setText, so filling the field does not
    // write back.
    QObject::connect(field, &QLineEdit::textEdited, m_sheet, [&target, changed = m_changed](const QString& text) {
        target = text;
        changed();
    });
}

void EditorBinding::plainText(QPlainTextEdit* field, QString& target) const {
    QObject::connect(field, &QPlainTextEdit::textChanged, m_sheet, [field, &target, changed = m_changed] {
        target = field->toPlainText();
        changed();
    });
}

void EditorBinding::flag(QAbstractButton* toggle, bool& target) const {
    // clicked comes from a press, not from setChecked.
    QObject::connect(toggle, &QAbstractButton::clicked, m_sheet, [&target, changed = m_changed](bool on) {
        target = on;
        changed();
    });
}

void EditorBinding::optionalID(QComboBox* picker, std::optional<QUuid>& target) const {
    activated(picker, [picker, &target](int index) {
        // An option added without data gives an invalid QVariant, which becomes nullopt here.
        const QVariant value = picker->itemData(index);
        target = value.isValid() ? std::optional(value.value<QUuid>()) : std::nullopt;
    });
}

void EditorBinding::activated(QComboBox* picker, std::function<void(int)> write) const {
    QObject::connect(picker, &QComboBox::activated, m_sheet,
                     [write = std::move(write), changed = m_changed](int index) {
                         // The draft is written first, so the callback already sees the new value.
                         // activated also fires when the current option is chosen again.
                         write(index);
                         changed();
                     });
}

void EditorBinding::instant(QDateTimeEdit* picker, QDateTime& target, std::function<bool()> keepsTimeOfDay,
                            std::function<void(const QDateTime&)> write) const {
    // The picker holds zone-less wall-clock values; the zone is applied here.
    picker->setTimeSpec(Qt::UTC);
    QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, m_sheet,
                     [&target, keepsTimeOfDay = std::move(keepsTimeOfDay), write = std::move(write),
                      changed = m_changed](const QDateTime& picked) {
                         const QDateTime next = pickedInstant(target, picked, keepsTimeOfDay());
                         // pickedInstant hands back the old instant when the shown minute did not
                         // change, so this ends without a callback.
                         if (next == target)
                             return;
                         // With a write function, target is only read here, for the comparison;
                         // storing the instant is left to that function.
                         if (write)
                             write(next);
                         else
                             target = next;
                         changed();
                     });
}

void EditorBinding::showInstant(QDateTimeEdit* picker, const QDateTime& instant) {
    const QDateTime shown = TaskClock::wallClock(instant);
    if (picker->dateTime() == shown)
        return;
    // setDateTime emits dateTimeChanged, which would otherwise run the handler connected in
    // instant().
    const QSignalBlocker quiet(picker);
    picker->setDateTime(shown);
}

QDateTime EditorBinding::pickedInstant(const QDateTime& previous, const QDateTime& picked, bool keepsTimeOfDay) {
    const QDateTime after(picked.date(), picked.time(), Qt::UTC);
    const QDateTime before = previous.isValid() ? TaskClock::wallClock(previous) : after;
    // Example: before 09:15:42, picked 10:30 on another day. Keeping the time of day gives
    // 09:15:42 on that day, otherwise 10:30:42.
    const QTime time = keepsTimeOfDay
                           ? before.time()
                           : QTime(after.time().hour(), after.time().minute(), before.time().second(), before.time().msec());
    // The same wall clock as before (the picker works in minutes) leaves the instant as it was.
    if (before.date() == after.date() && before.time() == time)
        return previous;
    return TaskClock::instant(QDateTime(after.date(), time, Qt::UTC));
}
