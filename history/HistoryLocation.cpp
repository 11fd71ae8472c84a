#include "history/HistoryLocation.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

HistoryLocation historyLocation() {
    const QString named = qEnvironmentVariable("NOLVANE_HISTORY");
    if (named == QLatin1String("off")) {
        return HistoryLocation{true, QString(), false};
    }
    if (!named.isEmpty()) {
        return HistoryLocation{false, QDir::cleanPath(QDir::current().absoluteFilePath(named)),
                               false};
    }
    // A relative XDG_STATE_HOME is invalid by the base directory rules and
    // is ignored, as they say.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return HistoryLocation{false, QDir::cleanPath(state + QStringLiteral("/nolvane/history.jsonl")),
                           true};
}
