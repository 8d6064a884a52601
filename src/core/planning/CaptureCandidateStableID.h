#pragma once

#include <QString>
#include <QUuid>

// A candidate's identifier from its capture and its reference in the plan,
// so validating the same plan again gives the same identifiers. Stored
// captures rely on this exact mixing: never change it.
namespace CaptureCandidateStableID {

// The capture's 16 bytes mixed with the reference's UTF-8 bytes, then marked
// as version 5, RFC 4122 variant. Not one-to-one: callers check for clashes.
QUuid make(const QUuid& captureID, const QString& reference);

} // namespace CaptureCandidateStableID
