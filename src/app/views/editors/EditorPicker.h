#pragma once

#include "support/EnumText.h"

#include <QComboBox>
#include <QVariant>

// Pop-up pickers of the editor forms. Only the user's own choice (activated)
// writes back to a draft; filling or re-selecting programmatically never
// does. A value no option matches shows no selection instead of silently
// falling to the first option.
namespace EditorPicker {

// A pop-up that stays as wide as the form allows, whatever its longest option.
QComboBox* make();
// Selects the option whose data equals `value`, or none.
void select(QComboBox* picker, const QVariant& value);

// A pop-up offering every case of `E` under `title(case)`, each carrying its
// text value, with `selected` chosen.
template <typename E, typename Title> QComboBox* ofCases(Title title, E selected) {
    QComboBox* picker = make();
    for (const E value : allCases<E>())
        picker->addItem(title(value), textValue(value));
    select(picker, textValue(selected));
    return picker;
}

} // namespace EditorPicker
