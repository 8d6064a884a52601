/*
 * Builds the frame of an editor sheet in its constructor, from top to bottom: heading, scrolling
 * card, two hidden status lines, buttons. Rows are added to the card afterwards, through rows() or
 * addCounted. The two show functions are static and take the label to update, so they work without
 * the form object. Its members are plain pointers to widgets that go away with the sheet.
 */
#include "views/editors/EditorForm.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/LengthCounter.h"

#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

EditorForm::EditorForm(QDialog* sheet, const QString& heading, QSize size) {
    sheet->setFixedSize(size);
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);

    auto* title = new QLabel(sheet);
    title->setTextFormat(Qt::PlainText);
    title->setText(heading);
    title->setFont(EditorStyle::headingFont());
    stack->addWidget(title);

    // The grouped form: one rounded card that scrolls when the rows outgrow it.
    auto* scroll = new QScrollArea(sheet);
    // Lets the card follow the viewport's width; with horizontal scrolling off, a wider card would
    // be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* card = new QFrame;
    // The style sheet selects by this name, so the border stays on the card and is not inherited
    // by the labels and frames inside it.
    card->setObjectName(QStringLiteral("editorFormCard"));
    // The separator is written with its alpha (HexArgb), which plain name() would drop.
    card->setStyleSheet(QStringLiteral("#editorFormCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(AmbrelTheme::color(AmbrelTheme::Color::controlBackground).name(),
                                 AmbrelTheme::color(AmbrelTheme::Color::separator).name(QColor::HexArgb)));
    m_rows = new QFormLayout(card);
    m_rows->setContentsMargins(14, 12, 14, 12);
    m_rows->setHorizontalSpacing(12);
    m_rows->setVerticalSpacing(6);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_rows->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_rows->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // The card was created without a parent; setWidget makes the scroll area its owner.
    scroll->setWidget(card);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns this property on for the widget it receives.
    card->setAutoFillBackground(false);
    // The stretch gives the card all spare height. The sheet's size is fixed, so a status line
    // that appears takes its room from the card.
    stack->addWidget(scroll, 1);

    m_change = EditorStyle::hint(QString(), sheet);
    m_change->setObjectName(QStringLiteral("changedElsewhere"));
    m_change->setWordWrap(true);
    m_change->hide();
    AccessibleRole::setLiveStatus(m_change);
    stack->addWidget(m_change);

    m_problem = EditorStyle::hint(QString(), sheet);
    m_problem->setObjectName(QStringLiteral("saveProblem"));
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, EditorStyle::overLimitColor());
    m_problem->setPalette(warning);
    m_problem->hide();
    stack->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(L(QStringLiteral("取消")), sheet);
    // Push buttons in a dialog are auto-default, so Enter in a line edit could press one. Both
    // buttons turn that off.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(L(QStringLiteral("保存")), sheet);
    m_save->setAutoDefault(false);
    ButtonStyle::apply(m_save, ButtonStyle::Kind::prominent);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);
}

void EditorForm::showProblem(QLabel* problem, const QString& text) {
    problem->setText(text);
    // A hidden label takes no room in the layout, so an empty text leaves no gap above the
    // buttons.
    problem->setVisible(!text.isEmpty());
    // Said at once: the focus stays on Save, where the user pressed.
    AccessibleRole::setStatusText(problem, text, !text.isEmpty());
}

void EditorForm::showChange(QLabel* change, const QString& text) {
    change->setText(text);
    change->setVisible(!text.isEmpty());
    AccessibleRole::setStatusText(change, text, !text.isEmpty());
}

LengthCounter* EditorForm::addCountedRow(const QString& label, QWidget* field, int limit) {
    m_rows->addRow(label, field);
    auto* counter = new LengthCounter(limit);
    counter->setField(field);
    // The empty label puts the counter in the field column, right under its field. Adding the row
    // also gives the parentless counter its owner.
    m_rows->addRow(QString(), counter);
    return counter;
}
