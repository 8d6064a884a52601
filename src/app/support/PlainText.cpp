#include "support/PlainText.h"
#include "support/AccessibleRole.h"

#include <QVariant>

namespace PlainText {

QLabel* label(const QString& text, QWidget* parent) {
    auto* result = new QLabel(parent);
    setText(result, text);
    return result;
}

void setText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(text);
}

QString toolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Tool tips guess their format; an escaped text inside <qt> is always
    // rich text whose markup is only ours.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

void setToolTip(QWidget* widget, const QString& text) {
    static constexpr char setHere[] = "ambrelPlainToolTip";
    const QString description = widget->accessibleDescription();
    if (description.isEmpty() || description == widget->property(setHere).toString()) {
        AccessibleRole::setDescription(widget, text);
        widget->setProperty(setHere, text);
    }
    widget->setToolTip(toolTip(text));
}

} // namespace PlainText
