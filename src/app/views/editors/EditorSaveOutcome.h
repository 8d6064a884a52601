#pragma once

#include "stores/AmbrelStore.h"
#include "support/AmbrelSheet.h"

#include <QPointer>
#include <QString>

// How every editor ends a save. A kept save closes the sheet; one the data
// folder refused keeps it open with the user's text and the folder's notice
// above the buttons, for the user to save again.
namespace EditorSaveOutcome {

template <typename Sheet> void finish(QPointer<Sheet>& owned, bool kept, const AmbrelStore& store) {
    if (kept)
        AmbrelSheet::dismissOwned(owned);
    else if (owned)
        // Only a refusal of the folder is the save's problem: the notice of a
        // copy beside the data file is not, and a record gone elsewhere is
        // said by the editor's own line.
        owned->showSaveProblem(store.dataFolderProblem() ? store.dataFolderNotice().value_or(QString()) : QString());
}

} // namespace EditorSaveOutcome
