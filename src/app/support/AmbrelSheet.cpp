#include "support/AmbrelSheet.h"

#include "support/AccessibleRole.h"
#include "support/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

AmbrelSheet::AmbrelSheet(QWidget* parent) : QDialog(parent) { setModal(true); }

void AmbrelSheet::setDefaultButton(QPushButton* button) {
    m_defaultButton = button;
    if (button)
        button->setDefault(true);
}

void AmbrelSheet::dismiss() {
    m_dismissing = true;
    QDialog::done(QDialog::Accepted);
    m_dismissing = false;
    // Back to where the user was: the window's focus may have moved while the
    // sheet was open (a row rebuilt around the opener hands it on).
    if (m_opener && m_opener->isVisible() && m_opener->isEnabled())
        m_opener->setFocus(Qt::OtherFocusReason);
}

void AmbrelSheet::dismissForQuit() {
    m_dismissing = true;
    QDialog::done(QDialog::Rejected);
    m_dismissing = false;
}

void AmbrelSheet::setVisible(bool visible) {
    const bool opening = visible && !isVisible();
    if (opening) {
        WindowPlacement::boundToScreen(this);
        if (QWidget* focused = QApplication::focusWidget(); focused && !isAncestorOf(focused))
            m_opener = focused;
    }
    QDialog::setVisible(visible);
    if (opening)
        WindowPlacement::boundOnceFramed(this);
}

void AmbrelSheet::reject() {
    if (m_dismissing)
        return QDialog::reject();
    emit cancelRequested();
}

void AmbrelSheet::accept() {
    if (m_dismissing)
        QDialog::accept();
}

void AmbrelSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        emit cancelRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_defaultButton && m_defaultButton->isEnabled() && m_defaultButton->isVisible())
            m_defaultButton->click();
        else if (m_defaultButton && m_defaultButton->isVisible())
            // Nothing happens, and a screen reader's user hears why: the
            // button that is off carries what it waits for.
            AccessibleRole::announce(this, m_defaultButton->accessibleDescription());
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void AmbrelSheet::closeEvent(QCloseEvent* event) {
    if (m_dismissing || !isVisible())
        return QDialog::closeEvent(event);
    event->ignore();
    emit cancelRequested();
}
