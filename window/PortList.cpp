#include "window/PortList.h"

#include "serial/PortScan.h"
#include "serial/PortsFile.h"
#include "window/AppContext.h"
#include "window/MainView.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct ListedPort {
    int number = 0;
    QString detail;
};

QString itemDetail(const PortInfo& port) {
    if (port.description.isEmpty()) {
        return port.path;
    }
    return port.path + QStringLiteral(" (") + port.description + QLatin1Char(')');
}

// The mapped ports, each with its target, and for a network port that does
// not answer the reason in its place. The network ports are probed together.
std::vector<ListedPort> mappedPorts(const AppContext& ctx, const PortsFile& ports) {
    std::vector<PortTarget> network;
    for (const PortMapping& mapping : ports.mappings) {
        if (mapping.target.isNetwork()) {
            network.push_back(mapping.target);
        }
    }
    const std::vector<NetworkPort::Failure> probed = probeNetworkTargets(network, kNetworkProbeMs);
    std::vector<ListedPort> listed;
    size_t next = 0;
    for (const PortMapping& mapping : ports.mappings) {
        QString detail = mapping.target.text();
        if (mapping.target.isNetwork()) {
            const NetworkPort::Failure failure = probed[next++];
            if (failure != NetworkPort::Failure::None) {
                detail = networkFailureText(ctx, failure, detail);
            }
        }
        listed.push_back({mapping.comNumber, detail});
    }
    return listed;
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
    TextId id = TXT_NET_BROKEN;
    switch (failure) {
    case NetworkPort::Failure::None:
        return {};
    case NetworkPort::Failure::Refused:
        id = TXT_NET_REFUSED;
        break;
    case NetworkPort::Failure::Unreachable:
        id = TXT_NET_UNREACHABLE;
        break;
    case NetworkPort::Failure::HostNotFound:
        id = TXT_NET_HOST_NOT_FOUND;
        break;
    case NetworkPort::Failure::Timeout:
        id = TXT_NET_TIMEOUT;
        break;
    case NetworkPort::Failure::NotRfc2217:
        id = TXT_NET_NOT_RFC2217;
        break;
    case NetworkPort::Failure::LineRefused:
        id = TXT_NET_LINE_REFUSED;
        break;
    case NetworkPort::Failure::ClosedByServer:
        id = TXT_NET_CLOSED;
        break;
    case NetworkPort::Failure::ServerBusy:
        id = TXT_NET_SERVER_BUSY;
        break;
    case NetworkPort::Failure::ConnectionBroken:
        break;
    }
    return QString::fromUtf8(ctx.text(id)).replace(QStringLiteral("{target}"), target);
}

std::string portEntry(int portNumber) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "COM%d", portNumber);
    return entry;
}

void scanPorts(AppContext& ctx, MainView& view) {
    const PortsFile ports = loadPortsFile();
    std::vector<ListedPort> listed = mappedPorts(ctx, ports);
    // A number that an unusable line claims is listed with that line's
    // problem, which its connect then refuses with.
    for (const PortsFileProblem* problem : ports.badLines()) {
        listed.push_back({problem->comNumber, describePortsFileProblem(ports.path, *problem)});
    }
    for (const PortInfo& port : probePorts()) {
        if (ports.claims(port.number)) {
            // While the file cannot be read, a present port is listed with
            // that instead of its device.
            const PortsFileProblem* problem = ports.badLineOf(port.number);
            if (problem != nullptr && problem->comNumber == 0) {
                listed.push_back({port.number, describePortsFileProblem(ports.path, *problem)});
            }
            continue;
        }
        listed.push_back({port.number, itemDetail(port)});
    }
    showPortsFileProblems(ctx, view, ports);
    std::sort(listed.begin(), listed.end(),
              [](const ListedPort& a, const ListedPort& b) { return a.number < b.number; });
    std::vector<PortChoice> choices;
    choices.reserve(listed.size());
    ctx.appState.listedRoutes.clear();
    for (const ListedPort& port : listed) {
        choices.push_back({port.number, portEntry(port.number), port.detail});
        // By the same reading of the ports file as the entry's detail.
        ctx.appState.listedRoutes[port.number] = resolveComPort(ports, port.number);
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
