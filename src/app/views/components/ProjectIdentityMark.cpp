/*
 * Draws a project's symbol in its colour on a tinted rounded square, with its title in one line
 * beside it when asked for. The constructor builds the children and then goes through setProject,
 * the same path a later change takes. That call derives the identity again from the project and
 * passes it to the square, the title, the tool tip and the accessible name, so they change
 * together.
 */
#include "views/components/ProjectIdentityMark.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelIcons.h"
#include "support/PlainText.h"
#include "views/components/ComponentStyle.h"
#include "views/components/LineClampedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

class ProjectIdentityMark::Square final : public QWidget {
public:
    explicit Square(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
    void set(SystemColor color, const QString& symbol) {
        m_color = color;
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Resolved at paint time, not in set(), so a repaint under another appearance takes that
        // appearance's shade.
        const QColor color = SystemColors::color(m_color);
        QColor fill = color;
        fill.setAlphaF(0.13);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(square, fill);
        // Centres the 12 pixel symbol in the 20 pixel square: (20 - 12) / 2 leaves 4 on each side.
        const int size = 12;
        painter.drawPixmap((width() - size) / 2, (height() - size) / 2,
                           AmbrelIcons::pixmap(m_symbol, color, size, devicePixelRatioF()));
    }

private:
    SystemColor m_color = SystemColor::blue;
    QString m_symbol;
};

ProjectIdentityMark::ProjectIdentityMark(const AmbrelProject& project, bool showsTitle, QWidget* parent)
    : QWidget(parent), m_showsTitle(showsTitle), m_identity(ProjectVisualIdentity::of(project)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_square = new Square(this);
    layout->addWidget(m_square);
    if (showsTitle) {
        m_title = new LineClampedLabel(1, this);
        m_title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        m_title->setTextColor(ComponentStyle::secondary());
        layout->addWidget(m_title, 1);
    }
    // Has to come last: it writes to m_square and, when there is one, to m_title.
    setProject(project);
}

void ProjectIdentityMark::setProject(const AmbrelProject& project) {
    m_identity = ProjectVisualIdentity::of(project);
    m_square->set(m_identity.color, m_identity.symbol);
    // Null when the mark was built without a title; the tool tip and accessible name are still
    // made from it.
    if (m_title) {
        m_title->setText(project.title);
    }
    PlainText::setToolTip(this, ProjectIdentityPresenter::help(project.title));
    AccessibleRole::setName(this, ProjectIdentityPresenter::accessibilityLabel(project.title));
}
