#include "app/ErrorAlert.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"

#include "support/AccessibleRole.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The field the user types into, if the focus is on one.
QWidget* typingField() {
    QWidget* focused = QApplication::focusWidget();
    if (const auto* line = qobject_cast<QLineEdit*>(focused))
        return line->isReadOnly() ? nullptr : focused;
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focused))
        return plain->isReadOnly() ? nullptr : focused;
    if (const auto* rich = qobject_cast<QTextEdit*>(focused))
        return rich->isReadOnly() ? nullptr : focused;
    return nullptr;
}

} // namespace

ErrorAlert::ErrorAlert(AmbrelStore& store, std::function<QWidget*()> host, bool waitForHost, QObject* parent)
    : QObject(parent), m_store(&store), m_host(std::move(host)), m_waiting(waitForHost) {
    connect(&store, &AmbrelStore::errorMessageChanged, this, &ErrorAlert::messageChanged);
    messageChanged();
}

void ErrorAlert::hostReady() {
    if (!m_waiting)
        return;
    m_waiting = false;
    messageChanged();
}

void ErrorAlert::messageChanged() {
    if (!m_store)
        return;
    const std::optional<QString> message = m_store->errorMessage();
    if (!message) {
        if (m_box)
            m_box->close();
        return;
    }
    if (m_waiting)
        return;
    if (!m_box) {
        m_box = new QMessageBox(m_host ? m_host() : nullptr);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setIcon(QMessageBox::Warning);
        // The message may quote a file or a model's reply: never rich text.
        m_box->setTextFormat(Qt::PlainText);
        m_box->addButton(QString(), QMessageBox::AcceptRole);
        retranslate();
        connect(m_box, &QMessageBox::finished, this, [this] {
            if (m_store)
                m_store->setErrorMessage(std::nullopt);
        });
        m_box->setText(*message);
        // A failure that comes while the user types (a split or a write
        // that ends late) must not take the keys: the box waits beside the
        // window, the field keeps the focus and the text, and a screen
        // reader hears the message where the user is.
        if (QWidget* field = typingField()) {
            m_box->setWindowModality(Qt::NonModal);
            m_box->setAttribute(Qt::WA_ShowWithoutActivating);
            m_box->show();
            AccessibleRole::announce(field, *message);
            return;
        }
        m_box->open();
        return;
    }
    m_box->setText(*message);
}

void ErrorAlert::retranslate() {
    if (!m_box)
        return;
    m_box->setWindowTitle(L(QStringLiteral("需要处理")));
    if (!m_box->buttons().isEmpty())
        m_box->buttons().first()->setText(L(QStringLiteral("知道了")));
}
