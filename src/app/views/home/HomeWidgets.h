/*
 * Supplies the small pieces the home views are put together from: text and symbol labels, layouts
 * without margins, row keys and flat buttons. The builders pass the given parent on to the widget
 * they make, so callers can work with plain pointers. PressableFrame is the one class with
 * behaviour: mouse, keyboard and screen reader all end in its single onPress action.
 */
#pragma once

// The small builders the overview's blocks share.
#include "views/home/AmbrelHomeView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelSurface.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/KeyedRowList.h"
#include "support/LazyRowColumn.h"
#include "support/PlainText.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/CommitmentRow.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/components/EmptyAmbrelSection.h"
#include "views/components/HealthBadge.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/ProjectIdentityMark.h"
#include "views/components/SystemColor.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/FirstFitPair.h"
#include "views/inspector/SymbolLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace HomeWidgets {

using AmbrelTheme::TextStyle;

inline QColor secondary() { return AmbrelTheme::color(AmbrelTheme::Color::secondaryText); }
inline QColor tint() { return AmbrelTheme::color(AmbrelTheme::Color::accent); }
// Accent-coloured words, readable on the cards.
inline QColor linkText() { return AmbrelTheme::color(AmbrelTheme::Color::accentText); }

// Without a colour the label keeps its default text colour. Wrapping is on, so the height depends
// on the width it gets.
inline QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent, std::optional<QColor> color = std::nullopt) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    if (color)
        ComponentStyle::setTextColor(label, *color);
    return label;
}

inline LineClampedLabel* clampedLabel(int lines, const QFont& font, QWidget* parent, std::optional<QColor> color = std::nullopt) {
    auto* label = new LineClampedLabel(lines, parent);
    label->setFont(font);
    if (color)
        label->setTextColor(*color);
    return label;
}

// The pixmap is drawn once, for the pixel ratio the parent has at this moment, or 1.0 without a
// parent.
inline QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(AmbrelIcons::pixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

using ComponentStyle::divider;

// Giving owner to the constructor installs the layout on it, so owner must not have a layout yet.
// The style's default margins are cleared; callers that want margins set them afterwards.
inline QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

inline QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// QUuid::fromString() reads this form back, which the project rows rely on to get from key to id.
inline QString key(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// A plain button that is its whole rectangle: a click anywhere, or Space and
// Return while focused, runs the action.
class PressableFrame : public QFrame {
public:
    // May stay empty, and then presses do nothing. It is looked up at each press, so it can be set
    // after construction.
    std::function<void()> onPress;
    explicit PressableFrame(QWidget* parent) : QFrame(parent) {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the frame; a click does not give it focus.
        setFocusPolicy(Qt::TabFocus);
        // A screen reader would see a frame; this is a button. Set before
        // anything else here asks for the frame's accessibility object.
        AccessibleRole::set(this, QAccessible::Button, [this] {
            if (onPress)
                onPress();
        });
        AccessibleRole::setDescription(this, QString());
    }

protected:
    // Acts on release and only with the pointer still inside, so dragging out cancels: on a frame
    // 200 wide and 40 high, a release at (210, 10) runs nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPress)
            onPress();
        QFrame::mouseReleaseEvent(event);
    }
    // A key that ran the action goes no further. Other keys, or any key while onPress is empty, go
    // to QFrame and can travel on to the parent.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onPress) {
            onPress();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

inline QPushButton* linkButton(const QString& title, const QFont& font, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    ButtonStyle::apply(button, ButtonStyle::Kind::link);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

} // namespace HomeWidgets
