#include "support/PlainText.h"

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

} // namespace PlainText
