#pragma once

#include "capture/AmbrelCapture.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/capture/CaptureClarificationSheet.h"
#include "views/capture/CaptureReviewRowState.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

class AmbrelStore;
class QPushButton;
class QVBoxLayout;

// A plain-text label cut to a number of lines with an ellipsis (0: no
// limit); a click that selects nothing reports itself.
class LineLimitedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_text; }
    void setMaximumLines(int lines);
    int maximumLines() const { return m_lines; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The text as shown at one width, and its height once asked for.
    struct Laid {
        QString text;
        int height = -1;
    };
    Laid& laidOutAt(int width) const;
    QString shownText(int width) const { return laidOutAt(width).text; }
    QString cutText(int width) const;
    QString m_text;
    int m_lines = 0;
    // Laying the text out is the costly part of every layout pass over the
    // inbox, which asks again at the same widths: kept until the text, the
    // line limit or the font change.
    mutable QHash<int, Laid> m_laidOutAt;
};

// One capture of the inbox: its text, status and routing, and the actions of
// its status. Candidate edits stay in the row's state until the capture is
// confirmed; every lasting change is a store command.
class CaptureReviewRow final : public QWidget {
    Q_OBJECT
public:
    CaptureReviewRow(AmbrelStore& store, const AmbrelCapture& capture, CaptureReviewRowState state,
                     QWidget* parent = nullptr);
    ~CaptureReviewRow() override;

    // The store's current copy of the same capture (same key): the state stays.
    void setCapture(const AmbrelCapture& capture);
    const AmbrelCapture& capture() const { return m_capture; }
    const CaptureReviewRowState& state() const { return m_state; }

    // The controls of the current status; null when the status has none.
    LineLimitedLabel* rawTextLabel() const { return m_rawText; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* expandToggle() const { return m_toggle; }
    QLabel* routingLabel() const { return m_routing; }
    QPushButton* answerButton() const { return m_answer; }
    QPushButton* notNowButton() const { return m_notNow; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* deleteButton() const { return m_delete; }
    QList<QPushButton*> editButtons() const { return m_editButtons; }
    // Titles and detail lines of the listed candidates, or the older drafts' titles.
    QStringList listedTitles() const;
    QStringList detailLines() const { return m_details; }
    QString roundLine() const { return m_round ? m_round->text() : QString(); }
    CaptureCandidateEditorSheet* editorSheet() const { return m_editor; }
    CaptureClarificationSheet* clarificationSheet() const { return m_clarification; }

    void beginEditing(const QUuid& candidateID);
    void saveCandidateDraft();
    void cancelCandidateDraft();
    void openClarification();
    void continueClarification();
    void cancelClarification();

signals:
    void deleteRequested(const AmbrelCapture& capture);
    void stateChanged(const CaptureReviewRowState& state);

private:
    void leaveForLater();
    void rebuild();
    // The row's controls by what they do, in a fixed order (absent ones null).
    QList<QWidget*> controls() const;
    // The row's menu, of the buttons it shows, at `at` on its text.
    void openRowMenu(const QPoint& at);
    // Gives the focus back, after a rebuild, to the new copy of the control
    // that holds it now; nothing when the focus is not in the row.
    std::function<void()> focusedControl() const;
    // The capture's text, cut to what a button's name or a notice carries.
    QString shortText() const;
    void buildClarificationBlock(QVBoxLayout* layout);
    void buildReviewBlock(QVBoxLayout* layout);
    QWidget* candidateRow(const CaptureRouteCandidate& candidate);
    void showEditorSheet();
    void closeEditorSheet();
    void editorDismissed();
    void showClarificationSheet();
    void closeClarificationSheet();
    void changed();
    QString statusText() const;

    QPointer<AmbrelStore> m_store;
    AmbrelCapture m_capture;
    CaptureReviewRowState m_state;
    QWidget* m_body = nullptr;
    LineLimitedLabel* m_rawText = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_toggle = nullptr;
    QLabel* m_routing = nullptr;
    QLabel* m_round = nullptr;
    QPushButton* m_answer = nullptr;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_delete = nullptr;
    QList<QPushButton*> m_editButtons;
    QStringList m_titles;
    QStringList m_details;
    QPointer<CaptureCandidateEditorSheet> m_editor;
    QPointer<CaptureClarificationSheet> m_clarification;
};
