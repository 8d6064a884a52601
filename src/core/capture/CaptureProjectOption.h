#pragma once

#include "domain/RecordEquality.h"

#include <QString>
#include <QUuid>

// One choice of the candidate editor's project picker: an existing project
// or a project the same capture proposes.
struct CaptureProjectOption {
    QUuid id;
    QString title;
    bool isNewCandidate = false;

    CaptureProjectOption() = default;
    CaptureProjectOption(QUuid id, QString title, bool isNewCandidate)
        : id(id), title(std::move(title)), isNewCandidate(isNewCandidate) {}

    friend bool operator==(const CaptureProjectOption& a, const CaptureProjectOption& b) {
        return a.id == b.id && RecordEquality::sameText(a.title, b.title) &&
               a.isNewCandidate == b.isNewCandidate;
    }
};
