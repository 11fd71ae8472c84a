#pragma once

#include "serial/NetworkPort.h"

#include <QString>

// Why a network port could not be opened or was lost, in the user's language;
// empty for None.
QString networkFailureText(NetworkPort::Failure failure);
