#include "window/PortList.h"

#include "serial/PortScan.h"
#include "window/AppContext.h"
#include "window/MainView.h"

#include <cstdio>

namespace {

QString itemDetail(const PortInfo& port) {
    if (port.description.isEmpty()) {
        return port.path;
    }
    return port.path + QStringLiteral(" (") + port.description + QLatin1Char(')');
}

} // namespace

void scanPorts(MainView& view) {
    for (const PortInfo& port : probePorts()) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "COM%d", port.number);
        view.comboAdd(IDC_PORT_LIST, entry);
        const int index = view.comboCount(IDC_PORT_LIST) - 1;
        view.comboSetItemDetail(IDC_PORT_LIST, index, itemDetail(port).toUtf8().constData());
        view.comboSetItemNumber(IDC_PORT_LIST, index, port.number);
    }
    if (view.comboCount(IDC_PORT_LIST) > 0) {
        view.enable(IDC_PORT_LIST, true);
    }
}

void refreshPortList(AppContext& ctx, MainView& view) {
    for (int index = view.comboCount(IDC_PORT_LIST) - 1; index >= 0; --index) {
        view.comboDelete(IDC_PORT_LIST, index);
    }
    view.setText(IDC_PORT_LIST, ctx.text(TXT_SELECT_PORT));
    scanPorts(view);
}
