#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>

#include <QPushButton>

// Base of every sheet. A sheet never closes itself: Escape and the window's
// close button only ask to cancel, Return presses the default button only
// while it is enabled, and the owner calls dismiss() once it has acted.
// Every sheet keeps its buttons outside the part that scrolls.
class AmbrelSheet : public QDialog {
    Q_OBJECT
public:
    explicit AmbrelSheet(QWidget* parent = nullptr);

    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const { return m_defaultButton; }
    // Closes the sheet and gives the focus back to the control that had it
    // when the sheet opened, while that is still there; only the owner calls this.
    void dismiss();
    // Closes and frees the sheet an owner holds. The owner lets go of it
    // first, so a cancel that arrives while it closes finds nothing to close.
    template <typename Sheet> static void dismissOwned(QPointer<Sheet>& owned) {
        if (!owned)
            return;
        Sheet* sheet = owned;
        owned = nullptr;
        sheet->dismiss();
        sheet->deleteLater();
    }

    // What the form holds that no save has kept: which record it edits (as
    // it was) and the title as typed. Quitting asks about it or notes it.
    struct UnsavedEdit {
        QString kind;
        QString subject;
        QString typed;
    };
    virtual std::optional<UnsavedEdit> unsavedEdit() const { return std::nullopt; }
    // Closes the sheet without acting on it: the run is ending.
    void dismissForQuit();

    void reject() override;
    void accept() override;
    // A sheet larger than its screen's available area opens smaller, its
    // fields scrolling and its buttons in view.
    void setVisible(bool visible) override;

signals:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QPushButton> m_defaultButton;
    // The control that had the focus when the sheet opened.
    QPointer<QWidget> m_opener;
    bool m_dismissing = false;
};
