#pragma once

// A data folder held as another Ambrel on this machine holds it: a flock on
// the folder, through a descriptor of its own (so it conflicts with this
// process's stores as another process's would).

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class HeldDataFolder {
public:
    explicit HeldDataFolder(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~HeldDataFolder() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldDataFolder(const HeldDataFolder&) = delete;
    HeldDataFolder& operator=(const HeldDataFolder&) = delete;

    // False while a store (or anyone else) holds the folder.
    bool take() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};
