#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/PortSurveyText.h"
#include "device/PrintableText.h"

#include <QJsonObject>

int runPorts(CommandContext& context) {
    const std::vector<PortSurvey> entries = surveyPorts(context.trace, true);
    if (entries.empty()) {
        context.output.message(text(Text::NoPortFound));
        if (context.output.json()) {
            context.output.result(
                QString(), QJsonObject{{QStringLiteral("result"), QStringLiteral("no-port")},
                                       {QStringLiteral("exit"), static_cast<int>(kDone)},
                                       {QStringLiteral("message"), text(Text::NoPortFound)}});
        }
    }
    for (const PortSurvey& entry : entries) {
        QString line = QStringLiteral("COM%1").arg(entry.port.number).leftJustified(6);
        if (!entry.refusal.isEmpty()) {
            // A line of the ports file that cannot be used leads nowhere: its
            // problem stands where the device would.
            line += printableText(entry.refusal.toUtf8().toStdString()) + QStringLiteral("  ") +
                    text(Text::StateRefused);
            context.output.result(line, surveyAnswerObject(entry));
            continue;
        }
        line += entry.port.path;
        if (!entry.port.description.isEmpty()) {
            // The adapter's description is its USB product string: the
            // adapter's text, not ours.
            line += QStringLiteral(" (%1)").arg(
                printableText(entry.port.description.toUtf8().toStdString()));
        }
        line += QStringLiteral("  ") + surveyAnswerText(entry);
        context.output.result(line, surveyAnswerObject(entry));
    }
    return kDone;
}
