#pragma once

// The data file's writes as the folder tells of them, for the benchmarks
// that count what a run writes.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Counts the data file's replacements (each write renames a new file into
// place) and the bytes of each, by the folder's own events.
class DataFileWrites {
public:
    explicit DataFileWrites(const QString& path) : m_name(QFileInfo(path).fileName().toLocal8Bit()), m_path(path) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).path()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~DataFileWrites() {
        m_notifier.reset();
        ::close(m_fd);
    }
    void drain() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0 && QByteArray(event->name) == m_name)
                    noteVersion();
            }
        }
    }
    qint64 writes = 0;
    qint64 bytes = 0;

private:
    // One write replaces the file once, though a rename that exchanges two
    // names tells of it more than once: a version is counted by its inode.
    void noteVersion() {
        struct stat info {};
        if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
            return;
        const std::pair<ino_t, qint64> version{info.st_ino, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        if (version == m_last)
            return;
        m_last = version;
        ++writes;
        bytes += info.st_size;
    }
    std::pair<ino_t, qint64> m_last{};
    QByteArray m_name;
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
