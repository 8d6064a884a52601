#include "support/FocusableSearchField.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

FocusableSearchField::FocusableSearchField(int focusRequest, QWidget* parent)
    : QLineEdit(parent), m_lastFocusRequest(focusRequest) {
    setClearButtonEnabled(true);
    // Qt's clear button comes without a name.
    if (auto* clear = findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(L(QStringLiteral("清除搜索")));
    connect(this, &QLineEdit::textEdited, this, &FocusableSearchField::searchTextEdited);
    // The clear button changes the text without textEdited.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            emit searchTextEdited(text);
    });
}

void FocusableSearchField::setSearchText(const QString& value) {
    if (text() != value)
        setText(value);
}

void FocusableSearchField::setFocusRequest(int request) {
    if (request == m_lastFocusRequest)
        return;
    m_lastFocusRequest = request;
    QTimer::singleShot(0, this, [field = QPointer<FocusableSearchField>(this)] {
        if (!field || !field->window() || !field->isVisible())
            return;
        // Asked again while it has the focus, the field reports no focus
        // change a screen reader would speak: it is told where it is instead.
        if (field->hasFocus() && field->window()->isActiveWindow()) {
            field->selectAll();
            AccessibleRole::announce(field, field->accessibleName());
            return;
        }
        field->activateWindow();
        field->setFocus(Qt::ShortcutFocusReason);
    });
}

void FocusableSearchField::setSearchVisible(bool visible) {
    if (!visible && hasFocus())
        clearFocus();
    setVisible(visible);
}

void FocusableSearchField::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Down) {
        event->accept();
        emit moveIntoResultsRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool FocusableSearchField::focusNextPrevChild(bool next) {
    // The results are the place the field leads to, ahead of the sidebar.
    if (next) {
        emit moveIntoResultsRequested();
        if (!hasFocus())
            return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}
