#pragma once

#include "capture/CaptureClarificationQuestion.h"
#include "support/AmbrelSheet.h"

#include <QList>
#include <QMap>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Answers a model's clarification questions. The answers live in the
// presenter's map, which every keystroke writes; the sheet decides only
// whether the user may continue, and never closes itself.
class CaptureClarificationSheet final : public AmbrelSheet {
    Q_OBJECT
public:
    CaptureClarificationSheet(QList<CaptureClarificationQuestion> questions, QMap<QString, QString>* answers,
                              qint64 round, QWidget* parent = nullptr);

    static constexpr int answerLimit = 500;
    // Every question has an answer that is not blank and at most 500
    // characters once trimmed; answers to no question play no part.
    static bool canContinue(const QList<CaptureClarificationQuestion>& questions,
                            const QMap<QString, QString>& answers);

    QPushButton* continueButton() const { return m_continue; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPlainTextEdit* answerField(int index) const { return m_fields.value(index); }
    QLabel* counter(int index) const { return m_counters.value(index); }
    QLabel* notice() const { return m_notice; }

signals:
    void continueRequested();
    void answersEdited();

private:
    void refresh();

    QList<CaptureClarificationQuestion> m_questions;
    QMap<QString, QString>* m_answers;
    QList<QPlainTextEdit*> m_fields;
    QList<QLabel*> m_counters;
    QLabel* m_notice;
    QPushButton* m_cancel;
    QPushButton* m_continue;
};
