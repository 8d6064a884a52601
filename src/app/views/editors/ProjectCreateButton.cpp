#include "views/editors/ProjectCreateButton.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/editors/EditorControlLabel.h"
#include "views/editors/EditorSaveOutcome.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/components/TaskOutcome.h"

#include <QPointer>

ProjectCreateButton::ProjectCreateButton(AmbrelStore& store, LabelStyle labelStyle, QWidget* parent)
    : QToolButton(parent), m_store(store) {
    EditorControlLabel::apply(this, QStringLiteral("plus"), L(QStringLiteral("新建项目")),
                              labelStyle == LabelStyle::text);
    connect(this, &QToolButton::clicked, this, &ProjectCreateButton::openSheet);
}

void ProjectCreateButton::openSheet() {
    if (m_sheet)
        return;
    // Every opening starts from the blank draft; a cancelled attempt leaves nothing behind.
    m_sheet = new ProjectEditSheet(L(QStringLiteral("新建项目")), ProjectEditDraft::newProject(), {}, std::nullopt,
                                   false, this);
    connect(m_sheet, &ProjectEditSheet::saveRequested, this, &ProjectCreateButton::save);
    connect(m_sheet, &AmbrelSheet::cancelRequested, this, &ProjectCreateButton::closeSheet);
    m_sheet->open();
}

void ProjectCreateButton::save() {
    if (!m_sheet)
        return;
    const ProjectMutationPayload payload = m_sheet->draft().payload();
    const QPointer<ProjectCreateButton> self(this);
    AmbrelStore& store = m_store;
    const qsizetype before = store.projects().size();
    // The form closes only once the project is kept: one the data folder
    // refuses stays in it, with the reason, for the user to save again.
    bool saved = false;
    TaskOutcome::runAndSpeak(this, [&] { store.createProject(payload); }, [&]() -> std::optional<QString> {
        saved = store.projects().size() > before;
        return saved ? std::optional<QString>(TaskOutcome::savedText(store, payload.title)) : std::nullopt;
    });
    // The store's reload may have rebuilt the view that holds this button.
    if (!self)
        return;
    EditorSaveOutcome::finish(m_sheet, saved, store);
}

void ProjectCreateButton::closeSheet() {
    AmbrelSheet::dismissOwned(m_sheet);
}
