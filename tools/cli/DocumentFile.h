#pragma once

#include "Output.h"
#include "settings/ConfigurationDocument.h"

#include <QString>

#include <optional>

// Reads and checks the whole configuration document at path, before any port
// is opened. When it cannot be read or is invalid, says why on output and
// gives nothing; the command then ends with kInvalidDocument.
std::optional<ConfigurationDocument> loadDocument(const QString& path, Output& output);
