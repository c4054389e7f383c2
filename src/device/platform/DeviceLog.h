#pragma once

#include <QLoggingCategory>

// The device subsystem's log category ("kv20.device"), shared by the registry above and the
// platform layer below it; declared here so that the platform layer includes nothing above it.
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
