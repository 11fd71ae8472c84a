#include "window/PortList.h"

#include "device/PortTerms.h"
#include "serial/PortListing.h"
#include "window/AppContext.h"
#include "window/MainView.h"

#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

QString itemDetail(const PortInfo& port) {
    if (port.description.isEmpty()) {
        return port.path;
    }
    return port.path + QStringLiteral(" (") + port.description + QLatin1Char(')');
}

// Each listed port's detail: a mapped port's target, and for a network port
// that does not answer the reason in its place (the network ports are probed
// together); a refused number's refusal; a present device's path and adapter.
std::vector<QString> portDetails(const AppContext& ctx, const std::vector<PortListing>& listed) {
    std::vector<PortTarget> network;
    for (const PortListing& port : listed) {
        if (port.source == PortListing::Source::Mapping && port.route.target.isNetwork()) {
            network.push_back(port.route.target);
        }
    }
    const std::vector<NetworkPort::Failure> probed = probeNetworkTargets(network, kNetworkProbeMs);
    std::vector<QString> details;
    size_t next = 0;
    for (const PortListing& port : listed) {
        if (!port.route.refusal.isEmpty()) {
            details.push_back(port.route.refusal);
        } else if (port.source == PortListing::Source::Device) {
            details.push_back(itemDetail(port.device));
        } else {
            QString detail = port.route.target.text();
            if (port.route.target.isNetwork()) {
                const NetworkPort::Failure failure = probed[next++];
                if (failure != NetworkPort::Failure::None) {
                    detail = networkFailureText(ctx, failure, detail);
                }
            }
            details.push_back(detail);
        }
    }
    return details;
}

// Every problem of the ports file, one a line, in the list's tool tip; none
// removes it.
void showPortsFileProblems(const AppContext& ctx, MainView& view, const PortsFile& ports) {
    QStringList lines = describePortsFileProblems(ports);
    if (!lines.isEmpty()) {
        lines.prepend(QString::fromUtf8(ctx.text(TXT_PORTS_FILE_PROBLEMS)));
    }
    view.explainPorts(lines.join(QLatin1Char('\n')).toUtf8().constData());
}

} // namespace

QString networkFailureText(const AppContext& ctx, NetworkPort::Failure failure,
                           const QString& target) {
    const std::optional<device::PortTerm> term = device::networkFailureTerm(failure);
    if (!term) {
        return {};
    }
    return QString::fromUtf8(ctx.text(portTermText(*term)))
        .replace(QStringLiteral("{target}"), target);
}

std::string portEntry(int portNumber) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "COM%d", portNumber);
    return entry;
}

void scanPorts(AppContext& ctx, MainView& view) {
    const PortsFile ports = loadPortsFile();
    const std::vector<PortListing> listed = listPorts(ports, probePorts());
    const std::vector<QString> details = portDetails(ctx, listed);
    showPortsFileProblems(ctx, view, ports);
    std::vector<PortChoice> choices;
    choices.reserve(listed.size());
    ctx.appState.listedRoutes.clear();
    for (size_t i = 0; i < listed.size(); ++i) {
        const int32_t number = listed[i].number;
        choices.push_back({number, portEntry(number), details[i]});
        // By the same reading of the ports file as the entry's detail.
        ctx.appState.listedRoutes[number] = listed[i].route;
    }
    view.addPortChoices(choices);
    // The scan follows an emptied list, so what it added is all the list holds.
    if (!choices.empty()) {
        view.offerPortChoice(true);
    }
}

void refreshPortList(AppContext& ctx, MainView& view) {
    view.clearPortChoices();
    view.showPortText(ctx.text(TXT_SELECT_PORT));
    scanPorts(ctx, view);
}

std::optional<ComPortResolution> routeAsListed(AppContext& ctx, MainView& view,
                                               int32_t portNumber) {
    const ComPortResolution now = resolveComPort(loadPortsFile(), portNumber);
    const auto listed = ctx.appState.listedRoutes.find(portNumber);
    if (listed != ctx.appState.listedRoutes.end() && listed->second == now) {
        return now;
    }
    refreshPortList(ctx, view);
    const QString message =
        QString::fromUtf8(ctx.text(TXT_PORT_LIST_CHANGED))
            .replace(QStringLiteral("{port}"), QString::fromStdString(portEntry(portNumber)));
    view.report(message.toUtf8().constData(), ctx.text(TXT_ERROR));
    return std::nullopt;
}
