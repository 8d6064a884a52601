/*
 * Builds the labels, columns and slots from which the inspector's summaries are put together. A
 * slot is a placeholder widget for content that comes and goes: makeSlot creates it hidden with a
 * layout, and fillSlot later swaps its content and shows or hides it. Text that changes on refresh
 * goes through setSelectableText, which leaves an unchanged label alone.
 */
#pragma once

// The small builders the inspector's blocks share.
#include "views/inspector/AmbrelInspectorView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelSurface.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/ComponentStyle.h"
#include "views/components/EmptyAmbrelSection.h"
#include "views/components/HealthBadge.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/RecurrenceBadge.h"
#include "views/components/SystemColor.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/HomePresenter.h"
#include "views/inspector/SymbolLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace InspectorWidgets {

using AmbrelTheme::TextStyle;
using namespace InspectorPresenter;

inline QColor secondary() { return AmbrelTheme::color(AmbrelTheme::Color::secondaryText); }

inline QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent, bool wraps = true) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(font);
    label->setWordWrap(wraps);
    return label;
}

inline QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = textLabel(text, font, parent);
    ComponentStyle::setTextColor(label, secondary());
    return label;
}

// Record texts may be copied out of the inspector.
inline void makeSelectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
}

inline void setSelectableText(QLabel* label, const QString& text) {
    if (label->text() == text)
        return; // keeps a selection the user made
    PlainText::setText(label, text);
    // Lets a label built with plain textLabel become selectable once it receives its text.
    makeSelectable(label);
}

using ComponentStyle::divider;

inline SymbolLabel* fieldLabel(const QString& symbol, const QString& title, QWidget* parent) {
    return new SymbolLabel(symbol, title, ComponentStyle::font(TextStyle::caption, QFont::Medium), secondary(), parent);
}

inline QVBoxLayout* column(QWidget* owner, int spacing) {
    // Passing the owner installs the layout on it, so the owner must not have a layout already.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The column is narrow: an empty state's title wraps instead of widening it.
inline QWidget* wrapped(QWidget* emptyState) {
    // The search covers nested children but only those that exist now, so call this after the
    // empty state is fully built.
    for (QLabel* label : emptyState->findChildren<QLabel*>())
        label->setWordWrap(true);
    return emptyState;
}

// Replaces the widget a slot holds.
inline void fillSlot(QWidget* slot, QWidget* content) {
    // The slot must already have a layout, as one from makeSlot does; it is used without a null
    // check.
    QLayout* layout = slot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Deletion waits for the event loop, so a widget whose own signal led here outlives
            // the call. Hiding it first keeps it from showing beside the new content meanwhile.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // disposed of separately.
        delete item;
    }
    if (content) {
        // setParent() hides a widget, hence the explicit show() after it joins the layout.
        content->setParent(slot);
        layout->addWidget(content);
        content->show();
    }
    // Null content leaves the slot hidden, so it takes no room in the column.
    slot->setVisible(content != nullptr);
}

inline QWidget* makeSlot(QWidget* parent) {
    auto* slot = new QWidget(parent);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    slot->hide();
    return slot;
}

inline TaskEditButton* taskEditButton(AmbrelStore& store, const QUuid& taskID) {
    // The button reads the task afresh from the store and saves through it.
    return new TaskEditButton(store, taskID, TaskEditButton::LabelStyle::text);
}

} // namespace InspectorWidgets
