#include "bench/CliBench.h"
#include "bench/DesktopBench.h"
#include "bench/ExporterBench.h"
#include "bench/Figure.h"
#include "bench/HistoryBench.h"
#include "bench/NetworkBench.h"
#include "bench/PortScanBench.h"
#include "bench/ProcessFigures.h"
#include "bench/WindowBench.h"
#include "settings/NumericLocale.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>

#include <cstdio>

// Measures the tool against the simulated device and prints a table of every
// figure beside its floor or reference. Nothing here asserts: the figures are
// for reading, and the README keeps the table of a quiet machine.
int main(int argc, char** argv) {
    // The in-process windows run offscreen; the programs started for the
    // desktop figures get a display of their own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    useDotDecimalSeparator();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Benchmarks of the Nolvane Configuration Tool against nolvane-sim"));
    parser.addHelpOption();
    const QString here = QCoreApplication::applicationDirPath();
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per figure."),
                                  QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption desktopRuns(QStringLiteral("desktop-runs"),
                                         QStringLiteral("Program starts per program."),
                                         QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"),
                                  QStringLiteral("Length of the idle-polling measurement."),
                                  QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("The simulated device's reply latency."),
                                     QStringLiteral("MS"), QStringLiteral("2"));
    const QCommandLineOption tool(
        QStringLiteral("tool"), QStringLiteral("nolvane-config to start."), QStringLiteral("PATH"),
        here + QStringLiteral("/../nolvane-config"));
    const QCommandLineOption simulator(
        QStringLiteral("sim"), QStringLiteral("nolvane-sim to start."), QStringLiteral("PATH"),
        here + QStringLiteral("/../nolvane-sim"));
    const QCommandLineOption cli(QStringLiteral("cli"), QStringLiteral("nolvane-cli to start."),
                                 QStringLiteral("PATH"), here + QStringLiteral("/../nolvane-cli"));
    const QCommandLineOption exporter(
        QStringLiteral("exporter"), QStringLiteral("nolvane-exporter to start."),
        QStringLiteral("PATH"), here + QStringLiteral("/../nolvane-exporter"));
    const QCommandLineOption cliBefore(
        QStringLiteral("cli-before"),
        QStringLiteral("A nolvane-cli whose busy refusals under scrapes are measured too."),
        QStringLiteral("PATH"));
    const QCommandLineOption exporterOnly(QStringLiteral("exporter-only"),
                                          QStringLiteral("Only the exporter's figures."));
    const QCommandLineOption noDesktop(QStringLiteral("no-desktop"),
                                       QStringLiteral("Leave out the figures that need Xvfb."));
    const QCommandLineOption networkOnly(
        QStringLiteral("network-only"),
        QStringLiteral("Only the network figures, to compare ser2net's settings."));
    const QCommandLineOption historyOnly(QStringLiteral("history-only"),
                                         QStringLiteral("Only the change history's figures."));
    parser.addOptions({runs, desktopRuns, idle, latency, tool, simulator, cli, cliBefore, exporter,
                       exporterOnly, noDesktop, networkOnly, historyOnly});
    parser.process(application);

    WindowBenchOptions window;
    window.runs = std::max(1, parser.value(runs).toInt());
    window.latencyMs = std::max(0, parser.value(latency).toInt());

    std::printf("Nolvane Configuration Tool benchmarks, %s\n",
                QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8().constData());
    std::printf("Simulated device paced at %d baud (%.1f us a byte), %d ms reply latency; "
                "load average before: %s\n\n",
                window.baud, 10.0e6 / window.baud, window.latencyMs, loadAverage());
    std::fflush(stdout);

    ExporterBenchOptions exporterOptions;
    exporterOptions.runs = window.runs;
    exporterOptions.latencyMs = window.latencyMs;
    exporterOptions.baud = window.baud;
    exporterOptions.exporter = QDir::cleanPath(parser.value(exporter));
    exporterOptions.cli = QDir::cleanPath(parser.value(cli));
    exporterOptions.idleSeconds = std::max(1, parser.value(idle).toInt());
    if (parser.isSet(cliBefore)) {
        exporterOptions.cliBefore = QDir::cleanPath(parser.value(cliBefore));
    }
    if (parser.isSet(exporterOnly)) {
        printTable(measureExporter(exporterOptions));
        std::printf("\nLoad average after: %s\n", loadAverage());
        return 0;
    }
    if (parser.isSet(historyOnly)) {
        printTable(measureHistory(window.runs, QDir::cleanPath(parser.value(cli))));
        return 0;
    }
    if (parser.isSet(networkOnly)) {
        printTable(measureNetwork(window));
        std::printf("\nLoad average after: %s\n", loadAverage());
        return 0;
    }
    std::vector<Figure> figures = measureWindow(window);
    for (Figure& figure : measureNetwork(window)) {
        figures.push_back(std::move(figure));
    }
    for (Figure& figure : measurePortScan(window.runs)) {
        figures.push_back(std::move(figure));
    }
    for (Figure& figure : measureHistory(window.runs, QDir::cleanPath(parser.value(cli)))) {
        figures.push_back(std::move(figure));
    }
    CliBenchOptions commandLine;
    commandLine.runs = window.runs;
    commandLine.latencyMs = window.latencyMs;
    commandLine.baud = window.baud;
    commandLine.cli = QDir::cleanPath(parser.value(cli));
    for (Figure& figure : measureCli(commandLine)) {
        figures.push_back(std::move(figure));
    }
    for (Figure& figure : measureExporter(exporterOptions)) {
        figures.push_back(std::move(figure));
    }
    if (!parser.isSet(noDesktop)) {
        DesktopBenchOptions desktop;
        desktop.runs = std::max(1, parser.value(desktopRuns).toInt());
        desktop.idleSeconds = std::max(1, parser.value(idle).toInt());
        desktop.latencyMs = window.latencyMs;
        desktop.tool = QDir::cleanPath(parser.value(tool));
        desktop.simulator = QDir::cleanPath(parser.value(simulator));
        for (Figure& figure : measureDesktop(desktop)) {
            figures.push_back(std::move(figure));
        }
    }
    printTable(figures);
    std::printf("\nLoad average after: %s\n", loadAverage());
    return 0;
}
