#pragma once

#include <QLineEdit>

// The search field of the main window. The owner asks for keyboard focus by
// changing a counter: each change focuses the field once, one turn of the
// event loop later; a field created with any counter does not take focus.
// Escape clears the search; Down and Tab ask to move into the results (Tab
// goes on down the window when there are none).
class FocusableSearchField final : public QLineEdit {
    Q_OBJECT
public:
    explicit FocusableSearchField(int focusRequest = 0, QWidget* parent = nullptr);

    // Writes only a differing text, so the caret stays put otherwise.
    void setSearchText(const QString& text);
    void setFocusRequest(int request);
    int lastFocusRequest() const { return m_lastFocusRequest; }
    // A hidden field stops being edited; showing it does not take focus back.
    void setSearchVisible(bool visible);

signals:
    // Every edit by the user, at once.
    void searchTextEdited(const QString& text);
    void moveIntoResultsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int m_lastFocusRequest;
};
