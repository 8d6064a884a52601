/*
 * Shows one answer field per question and writes what is typed into the caller's map of answers,
 * keyed by question id. A change goes from the field into the map, then refresh() updates the
 * counters and the continue button from the map, and last answersEdited is sent. The map is
 * reached through a pointer and must outlive the sheet. The sheet acts on neither button itself:
 * both clicks are passed on as signals.
 */
#include "views/capture/CaptureClarificationSheet.h"

#include "language/Localization.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/PlainText.h"
#include "support/Text.h"
#include "views/capture/CaptureReviewPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A sheet's heading: a step below the window title.
QFont headingFont() {
    QFont font = AmbrelTheme::font(AmbrelTheme::TextStyle::title);
    font.setPointSizeF(17);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

CaptureClarificationSheet::CaptureClarificationSheet(QList<CaptureClarificationQuestion> questions,
                                                     QMap<QString, QString>* answers, qint64 round, QWidget* parent)
    : AmbrelSheet(parent), m_questions(std::move(questions)), m_answers(answers) {
    setObjectName(QStringLiteral("captureClarificationSheet"));
    setWindowTitle(L(QStringLiteral("补充信息")));
    setFixedSize(580, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* title = PlainText::label(L(QStringLiteral("补充信息")), this);
    title->setFont(headingFont());
    column->addWidget(title);
    // The 2 is fixed text; round supplies the first number, so round 1 is shown as 1 / 2.
    m_notice = PlainText::label(
        L(QStringLiteral("第 %@ / 2 轮。回答后会继续整理，不会直接写入项目或待办。"), {QString::number(round)}), this);
    m_notice->setWordWrap(true);
    m_notice->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    setTextColour(m_notice, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    column->addWidget(m_notice);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(14);
    // Reads m_questions and not the parameter, which has been moved from and may be empty by now.
    for (const CaptureClarificationQuestion& question : m_questions) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        auto* asked = PlainText::label(question.question, form);
        asked->setWordWrap(true);
        asked->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
        block->addWidget(asked);
        auto* why = PlainText::label(question.whyNeeded, form);
        why->setWordWrap(true);
        why->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        setTextColour(why, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
        block->addWidget(why);
        auto* field = new QPlainTextEdit(form);
        // Tab moves on to the next control instead of typing a tab character into the answer.
        field->setTabChangesFocus(true);
        field->setPlaceholderText(L(QStringLiteral("请输入回答")));
        // Set before the signal is connected, so restoring an earlier answer does not count as an
        // edit. A question without an answer yet reads as an empty string and adds no key to the
        // map.
        field->setPlainText(m_answers->value(question.id));
        const int line = field->fontMetrics().lineSpacing();
        field->setMinimumHeight(line * 2 + 12);
        field->setMaximumHeight(line * 4 + 12);
        // The handler runs long after the loop, so it takes its own copy of the id rather than the
        // loop's reference.
        const QString id = question.id;
        connect(field, &QPlainTextEdit::textChanged, this, [this, field, id] {
            // Stored as typed: never trimmed nor cut here.
            m_answers->insert(id, field->toPlainText());
            refresh();
            emit answersEdited();
        });
        block->addWidget(field);
        auto* counter = new QLabel(form);
        counter->setTextFormat(Qt::PlainText);
        counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counter->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        block->addWidget(counter);
        formLayout->addLayout(block);
        // One field and one counter are added per question, in question order: refresh() finds a
        // counter by its question's index.
        m_fields.append(field);
        m_counters.append(counter);
    }
    formLayout->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(L(QStringLiteral("取消")), this);
    m_cancel->setAutoDefault(false);
    m_continue = new QPushButton(L(QStringLiteral("继续整理")), this);
    m_continue->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_continue);
    column->addLayout(buttons);
    setDefaultButton(m_continue);
    ButtonStyle::apply(m_continue, ButtonStyle::Kind::prominent);
    connect(m_cancel, &QPushButton::clicked, this, &AmbrelSheet::cancelRequested);
    connect(m_continue, &QPushButton::clicked, this, &CaptureClarificationSheet::continueRequested);
    // Needs the continue button and the counters to exist; it sets the button's first state, since
    // filling the fields called no handler.
    refresh();
}

// Each question needs an answer that is not empty after trimming and is within the limit, the
// limit itself included. Three spaces fail just like a missing key, and a word with spaces around
// it is counted without them. With no questions the result is true.
bool CaptureClarificationSheet::canContinue(const QList<CaptureClarificationQuestion>& questions,
                                            const QMap<QString, QString>& answers) {
    return std::all_of(questions.cbegin(), questions.cend(), [&](const CaptureClarificationQuestion& q) {
        const QString answer = Text::trimmed(answers.value(q.id));
        return !answer.isEmpty() && Text::graphemeCount(answer) <= answerLimit;
    });
}

// Works from the map and does not touch the fields, so it can run inside their change handler
// without setting it off again.
void CaptureClarificationSheet::refresh() {
    for (int i = 0; i < m_questions.size(); ++i) {
        const QString answer = m_answers->value(m_questions.at(i).id);
        m_counters.at(i)->setText(CaptureReviewPresenter::counterText(answer, answerLimit));
        setTextColour(m_counters.at(i), CaptureReviewPresenter::isOverLimit(answer, answerLimit)
                                            ? QColor(Qt::red)
                                            : AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    }
    m_continue->setEnabled(canContinue(m_questions, *m_answers));
}
