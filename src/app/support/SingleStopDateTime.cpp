#include "support/SingleStopDateTime.h"

#include "language/Localization.h"
#include "support/AccessibleEvents.h"
#include "support/AccessibleRole.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>

namespace {

// The part the field is on, named, with its value.
QString partSaid(const QDateTimeEdit* field) {
    const QDateTimeEdit::Section section = field->currentSection();
    const QString value = field->sectionText(section);
    switch (section) {
    case QDateTimeEdit::YearSection: return L(QStringLiteral("年 %@"), {value});
    case QDateTimeEdit::MonthSection: return L(QStringLiteral("月 %@"), {value});
    case QDateTimeEdit::DaySection: return L(QStringLiteral("日 %@"), {value});
    case QDateTimeEdit::HourSection: return L(QStringLiteral("时 %@"), {value});
    case QDateTimeEdit::MinuteSection: return L(QStringLiteral("分 %@"), {value});
    default: return value;
    }
}

class FieldKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || m_passing)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* field = static_cast<QDateTimeEdit*>(watched);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The parent moves the focus on as it would from any other field.
            if (QWidget* parent = field->parentWidget())
                QCoreApplication::sendEvent(parent, event);
            return true;
        }
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || field->sectionCount() == 0)
            return false;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int to = field->currentSectionIndex() + (key->key() == Qt::Key_Right ? 1 : -1);
            // At either end the part stays, and is said again: where the user is.
            if (to >= 0 && to < field->sectionCount())
                AccessibleEvents::quietWhile(field, [&] {
                    field->setCurrentSectionIndex(to);
                    field->setSelectedSection(field->sectionAt(to));
                });
            AccessibleRole::announce(field, partSaid(field));
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The field steps the part as ever; its value is then said, the
            // same one again at a limit.
            m_passing = true;
            AccessibleEvents::quietWhile(field, [&] { QCoreApplication::sendEvent(field, event); });
            m_passing = false;
            AccessibleRole::announce(field, field->sectionText(field->currentSection()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool m_passing = false;
};

} // namespace

namespace SingleStopDateTime {

void apply(QDateTimeEdit* field) {
    field->installEventFilter(new FieldKeys(field));
}

} // namespace SingleStopDateTime
