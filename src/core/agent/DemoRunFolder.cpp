#include "agent/DemoRunFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Gives the owner every right on `folder` and the folders below it (a file
// needs none to be removed), without following symlinks. Top down: a folder
// must be readable before its entries can be listed.
void openToOwner(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(native.constData(), (st.st_mode & 07777) | S_IRWXU);
    const QFileInfoList folders =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : folders)
        openToOwner(entry.filePath());
}

} // namespace

DemoRunFolder::DemoRunFolder(const QString& templatePath) : m_folder(templatePath) {}

DemoRunFolder::~DemoRunFolder() {
    // QTemporaryDir removes the tree after this.
    if (m_folder.isValid() && m_folder.autoRemove())
        openToOwner(m_folder.path());
}
