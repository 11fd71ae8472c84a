#include "clisupport/HelpText.h"

#include <QRegularExpression>

QStringList helpOptions(const QString& help) {
    // An option starts a word; "read-back" or "1e-3" do not name one. Its
    // name may have dotted parts, as Prometheus's "--web.listen-address".
    static const QRegularExpression option(
        QStringLiteral("(?:^|[\\s\\[(|,])(--?[A-Za-z][A-Za-z0-9-]*(?:\\.[A-Za-z0-9-]+)*)"));
    QStringList options;
    for (const QRegularExpressionMatch& match : option.globalMatch(help)) {
        if (!options.contains(match.captured(1))) {
            options << match.captured(1);
        }
    }
    return options;
}

QList<HelpEntry> helpBlock(const QString& help, const QString& heading) {
    QList<HelpEntry> entries;
    const QStringList lines = help.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(heading);
    if (start < 0) {
        return entries;
    }
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        // Continuation lines of a description are indented deeper.
        if (lines[i].startsWith(QLatin1String("   "))) {
            if (!entries.isEmpty()) {
                entries.last().description += QLatin1Char(' ') + lines[i].trimmed();
            }
            continue;
        }
        if (!lines[i].startsWith(QLatin1String("  "))) {
            continue;
        }
        const QStringList parts = lines[i].trimmed().split(gap);
        entries.append({parts.first(), parts.mid(1).join(QLatin1Char(' '))});
    }
    return entries;
}

QStringList helpEntries(const QString& help, const QString& heading) {
    QStringList entries;
    for (const HelpEntry& entry : helpBlock(help, heading)) {
        for (const QString& name : entry.name.split(QLatin1String(", "))) {
            entries << name.split(QLatin1Char(' ')).first();
        }
    }
    return entries;
}
