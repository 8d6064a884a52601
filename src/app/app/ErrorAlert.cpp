#include "app/ErrorAlert.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"

#include "support/AccessibleRole.h"
#include "support/PlainText.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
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
        fitToScreen(*m_box);
        m_box->installEventFilter(this);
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
    fitToScreen(*m_box);
}

bool ErrorAlert::eventFilter(QObject* watched, QEvent* event) {
    // A new style lays the box out anew, without the scrolling text.
    if (event->type() == QEvent::StyleChange && watched == m_box)
        QTimer::singleShot(0, this, [this] {
            if (m_box)
                fitToScreen(*m_box);
        });
    return QObject::eventFilter(watched, event);
}

namespace {

// The box's own label for its text: the one of its labels that shows that
// text (the others show the icon and the informative text).
QLabel* textLabel(const QMessageBox& box) {
    if (box.text().isEmpty())
        return nullptr;
    for (QLabel* label : box.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == box.text())
            return label;
    return nullptr;
}

} // namespace

void ErrorAlert::fitToScreen(QMessageBox& box) {
    QLabel* label = textLabel(box);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    auto* scroll = box.findChild<QScrollArea*>(QStringLiteral("errorAlertText"), Qt::FindDirectChildrenOnly);
    const QWidget* host = box.parentWidget() ? box.parentWidget() : &box;
    const QRect room = host->screen()->availableGeometry();
    // What is left for the text once the window's frame, the box's margins
    // and its buttons have their room.
    const int width = std::min(room.width() * 3 / 4, 560);
    const int tallest = room.height() * 3 / 5;
    const int needed =
        label->fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, box.text()).height();
    if (needed <= tallest) {
        if (scroll) {
            grid->removeWidget(scroll);
            delete scroll;
            label->show();
            box.setText(box.text());
        }
        return;
    }
    if (!scroll) {
        scroll = new QScrollArea(&box);
        scroll->setObjectName(QStringLiteral("errorAlertText"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QLabel* text = PlainText::label(QString(), scroll);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextInteractionFlags(label->textInteractionFlags());
        scroll->setWidget(text);
    }
    if (grid->indexOf(scroll) < 0) {
        const int at = grid->indexOf(label);
        if (at < 0)
            return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        grid->addWidget(scroll, row, column, rows, columns);
    }
    PlainText::setText(static_cast<QLabel*>(scroll->widget()), box.text());
    scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), tallest);
    label->hide();
    scroll->show();
    // The box takes its size from its layout as its text is set.
    box.setText(box.text());
}

void ErrorAlert::retranslate() {
    if (!m_box)
        return;
    m_box->setWindowTitle(L(QStringLiteral("需要处理")));
    if (!m_box->buttons().isEmpty())
        m_box->buttons().first()->setText(L(QStringLiteral("知道了")));
}
