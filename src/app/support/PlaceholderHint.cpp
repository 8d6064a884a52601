#include "support/PlaceholderHint.h"

#include "language/Localization.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// The description this hint last gave a field: one set by anyone else is theirs.
const char* const givenProperty = "ambrelPlaceholderHint";

void describe(QLineEdit* field) {
    const QString given = field->property(givenProperty).toString();
    if (!field->accessibleDescription().isEmpty() && field->accessibleDescription() != given)
        return;
    const QString placeholder = field->placeholderText();
    const QString description = placeholder.isEmpty() ? QString()
                                : field->text().isEmpty()
                                    ? L(QStringLiteral("空。提示：%@"), {placeholder})
                                    : L(QStringLiteral("提示：%@"), {placeholder});
    field->setProperty(givenProperty, description);
    if (field->accessibleDescription() != description)
        field->setAccessibleDescription(description);
}

class Hinter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn)
            return false;
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field || field->placeholderText().isEmpty())
            return false;
        if (!field->property("ambrelPlaceholderHooked").toBool()) {
            field->setProperty("ambrelPlaceholderHooked", true);
            connect(field, &QLineEdit::textChanged, field, [field] { describe(field); });
        }
        describe(field);
        return false;
    }
};

} // namespace

namespace PlaceholderHint {

void install() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new Hinter(qApp));
}

} // namespace PlaceholderHint
