#pragma once

#include <QString>
#include <optional>

struct AmbrelCapture;

// The name of the engine that split a capture, for the inspector and the
// inbox. It depends on the router mode alone, compared exactly.
namespace CaptureRoutingLabel {

QString routingLabel(const std::optional<QString>& routerMode, const std::optional<QString>& routerVersion);
QString routingLabel(const AmbrelCapture& capture);
// The "stored" mode names its engine only through the router version.
QString storedRoutingLabel(const std::optional<QString>& routerVersion);

} // namespace CaptureRoutingLabel
