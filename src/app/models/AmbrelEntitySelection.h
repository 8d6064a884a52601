#pragma once

#include <QUuid>

// The one object the inspector describes. A project and a task with the same
// identifier are different selections.
class AmbrelEntitySelection {
public:
    enum class Kind { project, task, contextRecord, capture };

    constexpr AmbrelEntitySelection(Kind kind, QUuid id) : m_kind(kind), m_id(id) {}
    static AmbrelEntitySelection project(QUuid id) { return {Kind::project, id}; }
    static AmbrelEntitySelection task(QUuid id) { return {Kind::task, id}; }
    static AmbrelEntitySelection contextRecord(QUuid id) { return {Kind::contextRecord, id}; }
    static AmbrelEntitySelection capture(QUuid id) { return {Kind::capture, id}; }

    Kind kind() const { return m_kind; }
    QUuid id() const { return m_id; }

    friend bool operator==(const AmbrelEntitySelection&, const AmbrelEntitySelection&) = default;

private:
    Kind m_kind;
    QUuid m_id;
};
