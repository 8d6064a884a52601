/*
 * Tells whether the data file may differ from what this process last read or wrote, by joining
 * inotify events on its folder with a comparison of stat results. Events wait in the kernel until
 * drain() pulls them without blocking, which changed(), watching(), watchAgain() and synced() do
 * first. What they show gathers in m_dirty, which synced() alone clears. Watching the folder
 * rather than the file lets the watch outlive a file replaced by rename.
 */
#include "repository/DataFileWatch.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What can change the file's content or replace it; a touch or a chmod
// cannot.
constexpr uint32_t fileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE;
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

} // namespace

DataFileWatch::DataFileWatch(QString file) : m_file(std::move(file)) {
    // Kept in the encoding of the disk, as event names are compared with it byte by byte.
    m_name = QFile::encodeName(QFileInfo(m_file).fileName());
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    synced();
}

DataFileWatch::~DataFileWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void DataFileWatch::watchFolder() {
    if (m_fd < 0 || m_folderWatch >= 0)
        return;
    const QByteArray folder = QFile::encodeName(QFileInfo(m_file).absolutePath());
    m_folderWatch = ::inotify_add_watch(m_fd, folder.constData(), fileEvents | folderGone | IN_ONLYDIR);
    struct stat st {};
    if (m_folderWatch >= 0 && ::stat(folder.constData(), &st) == 0) {
        m_folderDevice = st.st_dev;
        m_folderInode = st.st_ino;
    }
}

void DataFileWatch::forgetFolderNoLongerAtItsPath() {
    if (m_folderWatch < 0)
        return;
    struct stat st {};
    const QByteArray folder = QFile::encodeName(QFileInfo(m_file).absolutePath());
    if (::stat(folder.constData(), &st) == 0 && st.st_dev == m_folderDevice && st.st_ino == m_folderInode)
        return;
    ::inotify_rm_watch(m_fd, m_folderWatch);
    m_folderWatch = -1;
    m_dirty = true;
}

bool DataFileWatch::watching() {
    drain();
    forgetFolderNoLongerAtItsPath();
    return m_fd >= 0 && m_folderWatch >= 0;
}

void DataFileWatch::drain() {
    if (m_fd < 0)
        return;
    // Aligned for the cast below, and never too small for one event with the longest name, for
    // which read() would fail.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: 16 bytes of header with a name field of 16 put the next one
            // 32 bytes on. Moving on here keeps each `continue` below from looping forever.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Events were lost, so a change has to be assumed. This one carries no watch's
            // descriptor and must be tested before that comparison.
            if (event->mask & IN_Q_OVERFLOW) {
                m_dirty = true;
                continue;
            }
            // Events of a watch already given up may still be queued.
            if (event->wd != m_folderWatch)
                continue;
            if (event->mask & folderGone) {
                // The folder went away or moved: what is at the path now is
                // another folder, watched again at the next sync.
                m_dirty = true;
                if (!(event->mask & IN_IGNORED))
                    ::inotify_rm_watch(m_fd, m_folderWatch);
                m_folderWatch = -1;
                continue;
            }
            if (event->len > 0 && (event->mask & fileEvents) &&
                QByteArrayView(static_cast<const char*>(event->name)) == m_name)
                m_dirty = true;
        }
    }
}

// A failed stat gives the default identity, so a file absent both times compares as unchanged.
DataFileWatch::Identity DataFileWatch::identityOf(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return identityOf(st);
}

DataFileWatch::Identity DataFileWatch::identityOf(const struct stat& st) {
    Identity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

bool DataFileWatch::changed() {
    drain();
    if (m_dirty)
        forgetFolderNoLongerAtItsPath();
    // Without a watch on the folder (or for a linked file, whose target lies
    // elsewhere) the file's identity is all there is.
    if ((m_folderWatch < 0 || m_linked) && identity() != m_known)
        m_dirty = true;
    return m_dirty;
}

void DataFileWatch::synced() {
    // Draining before the flag is cleared drops the events of our own save; one arriving later
    // stays queued for the next changed().
    drain();
    if (m_folderWatch < 0)
        watchFolder();
    m_dirty = false;
    struct stat link {};
    m_linked = ::lstat(QFile::encodeName(m_file).constData(), &link) == 0 && S_ISLNK(link.st_mode);
    m_known = identity();
}

bool DataFileWatch::watchAgain() {
    drain();
    forgetFolderNoLongerAtItsPath();
    if (m_folderWatch < 0) {
        watchFolder();
        // Nothing in the folder tells of a file that came back with it.
        if (m_folderWatch >= 0 && identity() != m_known)
            m_dirty = true;
    }
    return m_folderWatch >= 0;
}

// The baseline becomes the file found now, not `written`; a mismatch, even in change time alone,
// leaves the flag set.
void DataFileWatch::syncedWith(const Identity& written) {
    synced();
    if (m_known != written)
        m_dirty = true;
}
