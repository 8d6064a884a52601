#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// What the merges ask of any kind of record, whatever its fields are called.
namespace RecordAccess {

template <typename T> QUuid idOf(const T& r) {
    if constexpr (requires { r.operationID; })
        return r.operationID;
    else
        return r.id;
}

// What a notice names it by.
template <typename T> QString titleOf(const T& r) {
    if constexpr (requires { r.title; })
        return r.title;
    else if constexpr (requires { r.rawText; })
        return r.rawText;
    else if constexpr (requires { r.name; })
        return r.name;
    else
        return {};
}

template <typename T> QDateTime createdOf(const T& r) {
    if constexpr (requires { r.createdAt; })
        return r.createdAt;
    else
        return {};
}

// Whether a record mixed from two versions holds together.
template <typename T> bool valid(const T& r) {
    if constexpr (requires { r.validate(); }) {
        try {
            r.validate();
        } catch (...) {
            return false;
        }
    }
    return true;
}

// Each id's first place: a repeated id is one record.
template <typename T> QHash<QUuid, qsizetype> firstPlaces(const QList<T>& list) {
    QHash<QUuid, qsizetype> out;
    out.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        if (!out.contains(idOf(list.at(i))))
            out.insert(idOf(list.at(i)), i);
    return out;
}

} // namespace RecordAccess
