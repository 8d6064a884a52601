#include "views/editors/ProjectCreateButton.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/editors/EditorControlLabel.h"
#include "views/editors/ProjectEditSheet.h"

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
    closeSheet();
    // Last: the store's reload may rebuild the view that holds this button.
    m_store.createProject(payload);
}

void ProjectCreateButton::closeSheet() {
    if (!m_sheet)
        return;
    ProjectEditSheet* sheet = m_sheet;
    m_sheet = nullptr;
    sheet->dismiss();
    sheet->deleteLater();
}
