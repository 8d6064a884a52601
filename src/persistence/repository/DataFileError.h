#pragma once

#include <QString>
#include <stdexcept>

// A failure of the file system under the repository: reading the data file,
// creating its folder or writing it. Carries the system's own description.
class DataFileError : public std::runtime_error {
public:
    // inUse: another Ambrel has taken the data folder since this run began.
    enum Kind { read, createFolder, write, inUse };

    DataFileError(Kind kind, const QString& path, const QString& reason)
        : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), m_kind(kind),
          m_path(path), m_reason(reason) {}

    Kind kind() const noexcept { return m_kind; }
    QString path() const { return m_path; }
    QString description() const { return m_reason; }

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};
