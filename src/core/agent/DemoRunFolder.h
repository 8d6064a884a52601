#pragma once

#include <QString>
#include <QTemporaryDir>

// A folder of one demo run's own, removed with this object. Whatever runs in
// the demo may write into it and set modes there that would keep a folder's
// entries from being removed: every folder below is opened to its owner
// first, so that the whole tree goes.
class DemoRunFolder {
public:
    // A new folder from `templatePath` (its XXXXXX made unique), 0700.
    explicit DemoRunFolder(const QString& templatePath);
    ~DemoRunFolder();
    DemoRunFolder(const DemoRunFolder&) = delete;
    DemoRunFolder& operator=(const DemoRunFolder&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
