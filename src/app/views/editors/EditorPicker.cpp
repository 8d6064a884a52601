/*
 * Creates the forms' combo boxes and selects options by their data, not by text or position.
 */
#include "views/editors/EditorPicker.h"

#include <QSignalBlocker>

namespace EditorPicker {

QComboBox* make() {
    auto* picker = new QComboBox;
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(8);
    return picker;
}

void select(QComboBox* picker, const QVariant& value) {
    const QSignalBlocker quiet(picker);
    // Stays -1, Qt's index for no selection, when nothing matches; among duplicates the first
    // wins.
    int found = -1;
    for (int i = 0; i < picker->count(); ++i) {
        if (picker->itemData(i) == value) {
            found = i;
            break;
        }
    }
    picker->setCurrentIndex(found);
}

} // namespace EditorPicker
