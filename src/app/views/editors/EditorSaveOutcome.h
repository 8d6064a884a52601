#pragma once

#include "stores/AmbrelStore.h"

#include <QPointer>
#include <QString>

// How every editor ends a save. A kept save closes the sheet; one the data
// folder refused keeps it open with the user's text and the folder's notice
// above the buttons, for the user to save again.
namespace EditorSaveOutcome {

// The owner lets go of the sheet before dismissing it, so a cancel that
// arrives while the sheet closes finds nothing left to close.
template <typename Sheet> void close(QPointer<Sheet>& owned) {
    if (!owned)
        return;
    Sheet* sheet = owned;
    owned = nullptr;
    sheet->dismiss();
    sheet->deleteLater();
}

template <typename Sheet> void finish(QPointer<Sheet>& owned, bool kept, const AmbrelStore& store) {
    if (kept)
        close(owned);
    else if (owned)
        owned->showSaveProblem(store.dataFolderNotice().value_or(QString()));
}

} // namespace EditorSaveOutcome
