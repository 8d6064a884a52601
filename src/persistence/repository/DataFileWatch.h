#pragma once

#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

// Whether another program has written, replaced or removed the data file
// since this process last read or wrote it. Watches the file's folder with
// inotify, so that a rewrite within the same clock tick as our own save is
// still seen; where inotify cannot be had (or the folder did not exist when
// the watch was set) the file's identity (inode, size, times) is compared.
class DataFileWatch {
public:
    explicit DataFileWatch(QString file);
    ~DataFileWatch();
    DataFileWatch(const DataFileWatch&) = delete;
    DataFileWatch& operator=(const DataFileWatch&) = delete;

    // Readable when something happened in the folder (for a socket
    // notifier); -1 without inotify.
    int descriptor() const { return m_fd; }
    // True once the file may have been changed by someone else since the
    // last synced(); stays true until then.
    bool changed();
    // The file on disk (or its absence) is now the one this process read or
    // wrote: what happened before is forgotten.
    void synced();
    // Counts the file as changed again (it could not be taken in).
    void markChanged() { m_dirty = true; }
    // Whether the folder at the path is the one watched: not after it went
    // away, until watchAgain() finds one there.
    bool watching();
    // Watches the folder again when one is back at its path (a file that
    // came back with it counts as changed); true once it is watched.
    bool watchAgain();

    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const Identity&) const = default;
        // The same version: the same file, neither rewritten nor replaced
        // since. The change time is left out, as a rename moves it.
        bool sameVersionAs(const Identity& other) const {
            return exists && other.exists && device == other.device && inode == other.inode && size == other.size &&
                   modified == other.modified;
        }
    };
    // The file's identity now (any thread).
    static Identity identityOf(const QString& file);
    // The identity `st` describes.
    static Identity identityOf(const struct stat& st);
    // The file as this process last read or wrote it, while !changed().
    const Identity& known() const { return m_known; }
    // As synced(), for a write this process made earlier that left the file
    // at `written`: a file that differs from it now is someone else's.
    void syncedWith(const Identity& written);

private:
    void drain();
    void watchFolder();
    // A folder removed while something (our own lock) keeps it open tells
    // inotify nothing: its path is looked at.
    void forgetFolderNoLongerAtItsPath();
    Identity identity() const { return identityOf(m_file); }

    QString m_file;
    QByteArray m_name;
    int m_fd = -1;
    int m_folderWatch = -1;
    dev_t m_folderDevice = 0;
    ino_t m_folderInode = 0;
    bool m_dirty = false;
    bool m_linked = false;
    Identity m_known;
};
