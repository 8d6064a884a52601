#include "support/PlaceholderHint.h"

#include "language/Localization.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The description this hint last gave a field: one set by anyone else is theirs.
const char* const givenProperty = "ambrelPlaceholderHint";

// The hint a field shows while empty: a field that cuts its placeholder to
// fit keeps the whole one in a property.
QString hintOf(const QWidget* field) {
    const QString whole = field->property(PlaceholderHint::wholeHintProperty).toString();
    if (!whole.isEmpty())
        return whole;
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->placeholderText();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(field))
        return text->placeholderText();
    return {};
}

bool isEmpty(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text().isEmpty();
    const auto* text = qobject_cast<const QPlainTextEdit*>(field);
    return !text || text->document()->isEmpty();
}

void describe(QWidget* field) {
    const QString given = field->property(givenProperty).toString();
    if (!field->accessibleDescription().isEmpty() && field->accessibleDescription() != given)
        return;
    const QString placeholder = hintOf(field);
    // Without a hint an empty field is still said to be empty, as Orca
    // otherwise reads nothing after its name and role.
    // A field that holds text is read as that text: its hint, read over it,
    // would sound like part of what it holds.
    const QString description = !isEmpty(field)        ? QString()
                                : placeholder.isEmpty() ? L(QStringLiteral("空"))
                                                        : L(QStringLiteral("空。提示：%@"), {placeholder});
    field->setProperty(givenProperty, description);
    if (field->accessibleDescription() != description)
        field->setAccessibleDescription(description);
}

// The text part of a combo or spin box is read as that box.
bool isPartOfAnotherControl(const QWidget* field) {
    const QWidget* parent = field->parentWidget();
    return qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent);
}

class Hinter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn)
            return false;
        auto* line = qobject_cast<QLineEdit*>(watched);
        auto* text = qobject_cast<QPlainTextEdit*>(watched);
        QWidget* field = line ? static_cast<QWidget*>(line) : text;
        if (field)
            PlaceholderHint::describeNow(field);
        return false;
    }
};

} // namespace

namespace PlaceholderHint {

void describeNow(QWidget* field) {
    auto* line = qobject_cast<QLineEdit*>(field);
    auto* text = qobject_cast<QPlainTextEdit*>(field);
    if ((!line && !text) || isPartOfAnotherControl(field) || (line ? line->isReadOnly() : text->isReadOnly()))
        return;
    if (!field->property("ambrelPlaceholderHooked").toBool()) {
        field->setProperty("ambrelPlaceholderHooked", true);
        if (line)
            QObject::connect(line, &QLineEdit::textChanged, line, [line] { describe(line); });
        else
            QObject::connect(text, &QPlainTextEdit::textChanged, text, [text] { describe(text); });
    }
    describe(field);
}

void install() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new Hinter(qApp));
}

} // namespace PlaceholderHint
