#include "support/SingleStopDateTime.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>

namespace {

class TabLeaves final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // The parent moves the focus on as it would from any other field.
        auto* field = static_cast<QWidget*>(watched);
        if (QWidget* parent = field->parentWidget())
            QCoreApplication::sendEvent(parent, event);
        return true;
    }
};

} // namespace

namespace SingleStopDateTime {

void apply(QDateTimeEdit* field) {
    field->installEventFilter(new TabLeaves(field));
}

} // namespace SingleStopDateTime
