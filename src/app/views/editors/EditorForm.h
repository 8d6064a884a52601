#pragma once

#include <QSize>
#include <QString>

class LengthCounter;
class QDialog;
class QFormLayout;
class QLabel;
class QPushButton;
class QWidget;

// Lays out an editor sheet: the heading, a scrolling grouped form and the
// button row (spacer, Cancel, the prominent Save) at a fixed size, with a
// hidden line above the buttons for why a save did not happen. The sheet
// owns every widget; this only builds them.
class EditorForm {
public:
    EditorForm(QDialog* sheet, const QString& heading, QSize size);

    QFormLayout* rows() const { return m_rows; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* problemLabel() const { return m_problem; }
    // The line above it that says the record changed outside the form.
    QLabel* changeLabel() const { return m_change; }
    // Adds `field` under `label`, with a counter of its length against
    // `limit` on the line below.
    template <typename Field> Field* addCounted(const QString& label, Field* field, int limit, LengthCounter*& counter) {
        counter = addCountedRow(label, field, limit);
        return field;
    }
    // Shows (or, with no text, hides) why a save did not happen.
    static void showProblem(QLabel* problem, const QString& text);
    // Shows (or hides) the change line and says it at once, wherever the focus is.
    static void showChange(QLabel* change, const QString& text);

private:
    LengthCounter* addCountedRow(const QString& label, QWidget* field, int limit);

    QLabel* m_problem = nullptr;
    QLabel* m_change = nullptr;
    QFormLayout* m_rows = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
