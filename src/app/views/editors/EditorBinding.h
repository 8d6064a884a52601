#pragma once

#include "support/AmbrelSheet.h"
#include "support/EnumText.h"

#include <QComboBox>
#include <QDateTime>
#include <QPushButton>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QAbstractButton;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

// Ties an editor sheet's controls to the fields of the draft it edits. A
// field is written only when the user changes its control (filling a control
// from the draft writes nothing back); every write then calls `changed`, so
// the sheet redraws what depends on it. The sheet outlives its connections.
class EditorBinding {
public:
    EditorBinding(QObject* sheet, std::function<void()> changed);

    void text(QLineEdit* field, QString& target) const;
    void plainText(QPlainTextEdit* field, QString& target) const;
    void flag(QAbstractButton* toggle, bool& target) const;
    // The picker's options carry their case's text value.
    template <typename E> void choice(QComboBox* picker, E& target) const {
        activated(picker, [picker, &target](int index) {
            target = enumFromText<E>(picker->itemData(index).toString()).value_or(target);
        });
    }
    // The picker's options carry an identifier, or nothing for "none".
    void optionalID(QComboBox* picker, std::optional<QUuid>& target) const;

    // A date (and time) picker over an instant, shown in the zone task times
    // are shown in. With `keepsTimeOfDay` true only the day changes;
    // otherwise the seconds the picker does not show are kept. `write`, when
    // given, stores the new instant in place of a plain assignment.
    void instant(QDateTimeEdit* picker, QDateTime& target, std::function<bool()> keepsTimeOfDay,
                 std::function<void(const QDateTime&)> write = {}) const;
    // Puts the instant into the picker without writing back; the picker is
    // left alone when it already shows it, so the caret of a picker being
    // typed in stays put.
    static void showInstant(QDateTimeEdit* picker, const QDateTime& instant);
    static QDateTime pickedInstant(const QDateTime& previous, const QDateTime& picked, bool keepsTimeOfDay);

    // Cancel asks to cancel; Save asks to save only while the draft is valid.
    template <typename Sheet> static void buttons(Sheet* sheet, QPushButton* cancel, QPushButton* save) {
        QObject::connect(cancel, &QPushButton::clicked, sheet, &AmbrelSheet::cancelRequested);
        QObject::connect(save, &QPushButton::clicked, sheet, [sheet] {
            if (sheet->draft().isValid())
                emit sheet->saveRequested();
        });
    }

private:
    void activated(QComboBox* picker, std::function<void(int)> write) const;

    QObject* m_sheet;
    std::function<void()> m_changed;
};
