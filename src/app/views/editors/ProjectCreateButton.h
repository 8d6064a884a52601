#pragma once

#include "views/editors/ProjectEditDraft.h"

#include <QPointer>
#include <QToolButton>

class AmbrelStore;
class ProjectEditSheet;

// "New project": opens the project form on a fresh draft and creates the
// project through the store on save.
class ProjectCreateButton final : public QToolButton {
    Q_OBJECT
public:
    enum class LabelStyle { icon, text };

    explicit ProjectCreateButton(AmbrelStore& store, LabelStyle labelStyle = LabelStyle::text,
                                 QWidget* parent = nullptr);

    // The open form, or null.
    ProjectEditSheet* sheet() const { return m_sheet; }

private:
    void openSheet();
    void save();
    void closeSheet();

    AmbrelStore& m_store;
    QPointer<ProjectEditSheet> m_sheet;
};
