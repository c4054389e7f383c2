/*
 * Gives the log category its definition; the header only declares it.
 */
#include "device/platform/DeviceLog.h"

Q_LOGGING_CATEGORY(lcDevice, "kv20.device")
