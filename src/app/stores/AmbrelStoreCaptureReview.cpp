// What the capture review does besides confirming: its private marks and
// deleting a capture together with its running parse.
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"

void AmbrelStore::leaveCaptureForLater(const QUuid& captureID) {
    if (std::none_of(m_captures.cbegin(), m_captures.cend(), [&](const AmbrelCapture& c) { return c.id == captureID; }))
        return;
    m_editingCaptureIDs.remove(captureID);
    m_dirtyCaptureDraftIDs.remove(captureID);
    // Through the section command, so the inspector turns from the capture
    // back to the chosen project as on any other way to the overview.
    selectSection(AmbrelSection::ambrel);
}

void AmbrelStore::beginEditingCapture(const QUuid& captureID) {
    m_editingCaptureIDs.insert(captureID);
}

void AmbrelStore::endEditingCapture(const QUuid& captureID) {
    m_editingCaptureIDs.remove(captureID);
}

void AmbrelStore::markCaptureDraftDirty(const QUuid& captureID) {
    m_dirtyCaptureDraftIDs.insert(captureID);
}

void AmbrelStore::clearCaptureDraftDirty(const QUuid& captureID) {
    m_dirtyCaptureDraftIDs.remove(captureID);
}

void AmbrelStore::deleteLocalCapture(const QUuid& captureID) {
    if (const auto running = m_parsingTasks.constFind(captureID); running != m_parsingTasks.constEnd()) {
        running->cancel();
        m_parsingTasks.erase(running);
        // Its activity goes with it; the line speaks of the others, or of none.
        if (m_parseActivities.remove(captureID) > 0) {
            if (m_parseActivities.isEmpty())
                clearCaptureActivity();
            else
                showCaptureActivity();
        }
    }
    m_editingCaptureIDs.remove(captureID);
    m_dirtyCaptureDraftIDs.remove(captureID);
    try {
        m_repository->deleteCapture(captureID);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("删除本机记录失败：%@"), {ErrorDescription::current()}));
        return;
    }
    m_locallyCreatedCaptureIDs.remove(captureID);
    reload();
}
