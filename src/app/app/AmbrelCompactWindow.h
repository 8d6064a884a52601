#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class AmbrelStore;
class CompactAmbrelView;
class MemoryModeNotice;
class Settings;

// The compact window ("compact"), 380×428 and no smaller than its content.
// It opens with its capture field focused; Escape (or Ctrl+W) closes it.
// Its background transparency follows the stored percentage, also when the
// settings window changes it while this window is open.
class AmbrelCompactWindow final : public QWidget {
    Q_OBJECT
public:
    AmbrelCompactWindow(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent = nullptr);
    CompactAmbrelView* view() const { return m_view; }
    // Shown while the data folder does not take saves.
    MemoryModeNotice* dataFolderNotice() const { return m_folderNotice; }
    int transparencyPercent() const;
    void setTransparencyPercent(int percent);
    void rebuild();
    QWidget* captureField() const;

signals:
    void openFullRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void transparencyChanged();
    void applyBackground();

    QPointer<AmbrelStore> m_store;
    std::shared_ptr<Settings> m_settings;
    CompactAmbrelView* m_view = nullptr;
    MemoryModeNotice* m_folderNotice = nullptr;
};
