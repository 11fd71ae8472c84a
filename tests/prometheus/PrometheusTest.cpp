#include "clisupport/CliProcess.h"
#include "exportersupport/ExporterProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>
#include <map>

namespace {

// A loopback port that nothing listens on right now.
quint16 freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Asks Prometheus's HTTP API for an instant query's result, by instance.
std::map<QString, QJsonObject> query(quint16 port, const QString& expression) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    std::map<QString, QJsonObject> results;
    if (!socket.waitForConnected(2000)) {
        return results;
    }
    socket.write("GET /api/v1/query?query=" + QUrl::toPercentEncoding(expression) +
                 " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray bytes;
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable() > 0) {
        bytes += socket.readAll();
    }
    const HttpAnswer answer = parseAnswer(bytes);
    const QJsonArray list =
        QJsonDocument::fromJson(answer.body).object()["data"].toObject()["result"].toArray();
    for (const QJsonValue& item : list) {
        const QJsonObject result = item.toObject();
        results[result["metric"].toObject()["instance"].toString()] = result;
    }
    return results;
}

double valueOf(const QJsonObject& result) {
    return result["value"].toArray()[1].toString().toDouble();
}

} // namespace

// Debian's real Prometheus, with the example configuration and alert rules of
// the tree, finds two simulated dispensers through the exporter's /sd,
// scrapes them through /probe, and its API gives each device's nolvane_up
// and counter, and the error code's alert firing for the one that reports
// an error.
TEST(PrometheusTest, ScrapesEveryDeviceTheExporterFinds) {
    sim::Options failing = inverse(1);
    failing.error = 20;
    SimulatedDevice devices(failing, 9);
    devices.addDevice(10, upright());
    ASSERT_TRUE(devices.isReady());
    ASSERT_TRUE(devices.device(9).setValue("dropctr", "1234"));
    ASSERT_TRUE(devices.device(10).setValue("dropctr", "77"));
    ExporterProcess exporter;
    ASSERT_TRUE(exporter.isReady()) << exporter.errors().toStdString();

    // The example configuration, pointed at this exporter and sped up.
    QFile example(QStringLiteral(NOLVANE_PROMETHEUS_DIR "/prometheus.yml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray config = example.readAll();
    const QByteArray address = "127.0.0.1:" + QByteArray::number(exporter.port());
    config.replace("127.0.0.1:10042", address);
    config.replace("scrape_interval: 15s", "scrape_interval: 1s");
    config.replace("scrape_timeout: 10s", "scrape_timeout: 1s");
    config.replace("evaluation_interval: 15s", "evaluation_interval: 1s");
    config.replace("refresh_interval: 1m", "refresh_interval: 1s");
    config.replace("  - nolvane-rules.yml", "  - " NOLVANE_PROMETHEUS_DIR "/nolvane-rules.yml");
    ASSERT_TRUE(config.contains(address + "/sd"));
    QTemporaryDir dir;
    const QString configPath = writeFile(dir, "prometheus.yml", config);

    const quint16 port = freePort();
    QProcess prometheus;
    prometheus.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.start(QStringLiteral("prometheus"),
                     {QStringLiteral("--config.file=") + configPath,
                      QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(prometheus.waitForStarted(10000));

    std::map<QString, QJsonObject> up;
    std::map<QString, QJsonObject> alerts;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && prometheus.state() == QProcess::Running) {
        up = query(port, QStringLiteral("nolvane_up"));
        alerts = query(
            port, QStringLiteral("ALERTS{alertname=\"NolvaneErrorCode\",alertstate=\"firing\"}"));
        if (up.size() == 2 && valueOf(up["COM9"]) == 1 && valueOf(up["COM10"]) == 1 &&
            alerts.count(QStringLiteral("COM9")) > 0) {
            break;
        }
        QThread::msleep(500);
    }
    const QByteArray log = prometheus.readAll();
    ASSERT_EQ(up.size(), 2u) << log.toStdString();
    EXPECT_EQ(valueOf(up["COM9"]), 1);
    EXPECT_EQ(valueOf(up["COM10"]), 1);
    EXPECT_EQ(alerts.size(), 1u) << log.toStdString();
    EXPECT_EQ(alerts.count(QStringLiteral("COM9")), 1u);

    const std::map<QString, QJsonObject> counters =
        query(port, QStringLiteral("nolvane_dispensed_units"));
    ASSERT_EQ(counters.size(), 2u);
    EXPECT_EQ(valueOf(counters.at(QStringLiteral("COM9"))), 1234);
    EXPECT_EQ(valueOf(counters.at(QStringLiteral("COM10"))), 77);
    const std::map<QString, QJsonObject> errors = query(port, QStringLiteral("nolvane_error_code"));
    EXPECT_EQ(valueOf(errors.at(QStringLiteral("COM9"))), 20);
    EXPECT_EQ(valueOf(errors.at(QStringLiteral("COM10"))), 0);
    // The device's facts are the labels of nolvane_device_info alone, as the
    // exporter gave them: not renamed for a clash with the target's labels,
    // and not on every series, where a changed drop mode would start new
    // ones.
    const std::map<QString, QJsonObject> info = query(port, QStringLiteral("nolvane_device_info"));
    ASSERT_EQ(info.size(), 2u) << log.toStdString();
    const QJsonObject labels = info.at(QStringLiteral("COM10"))["metric"].toObject();
    EXPECT_EQ(labels["firmware"].toString(), QLatin1String("Nolvane Dispenser Firmware 1.07,HW2"));
    EXPECT_EQ(labels["device_type"].toString(), QLatin1String("upright"));
    EXPECT_EQ(labels["drop_mode"].toString(), QLatin1String("drops"));
    for (const QString& key : labels.keys()) {
        EXPECT_FALSE(key.startsWith(QLatin1String("exported_"))) << key.toStdString();
    }
    const QJsonObject upLabels = up.at(QStringLiteral("COM10"))["metric"].toObject();
    EXPECT_FALSE(upLabels.contains(QLatin1String("drop_mode")))
        << upLabels.keys().join(' ').toStdString();
    // Only queries reached the devices.
    EXPECT_TRUE(allQueries(devices.device(9).commands()));
    EXPECT_TRUE(allQueries(devices.device(10).commands()));

    prometheus.terminate();
    prometheus.waitForFinished(15000);
}
