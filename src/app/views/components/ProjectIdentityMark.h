#pragma once

#include "domain/AmbrelProject.h"
#include "views/components/ComponentPresenters.h"

#include <QWidget>

class LineClampedLabel;

// A project's coloured symbol in a rounded square, optionally followed by its
// title; colour and symbol come from the identifier and title alone.
class ProjectIdentityMark final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectIdentityMark(const AmbrelProject& project, bool showsTitle = true, QWidget* parent = nullptr);
    void setProject(const AmbrelProject& project);
    const ProjectVisualIdentity& identity() const { return m_identity; }
    bool showsTitle() const { return m_showsTitle; }
    // The title line, absent when the title is hidden.
    LineClampedLabel* titleLabel() const { return m_title; }

private:
    class Square;
    Square* m_square;
    LineClampedLabel* m_title = nullptr;
    bool m_showsTitle;
    ProjectVisualIdentity m_identity;
};
