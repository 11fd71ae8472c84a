#include "support/Ser2Net.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int kListenWaitMs = 5000;
// A port found free may be taken by another test before ser2net binds it.
constexpr int kStartAttempts = 3;

// ser2net lives in sbin, which a user's PATH may leave out.
QString ser2netProgram() {
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (!inPath.isEmpty()) {
        return inPath;
    }
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

uint16_t freeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return server.serverPort();
}

// Whether something listens on 127.0.0.1:port, by the kernel's socket table,
// so that the check opens no connection to the device.
bool listensOnLoopback(uint16_t port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString local =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    // Columns: sl local_address rem_address st ...; state 0A is LISTEN.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() > 3 && QString::fromLatin1(columns[1]) == local && columns[3] == "0A") {
            return true;
        }
    }
    return false;
}

} // namespace

Ser2Net::~Ser2Net() {
    stop();
}

bool Ser2Net::start(const QString& devicePath, Mode mode) {
    mode_ = mode;
    if (ser2netProgram().isEmpty()) {
        ADD_FAILURE() << "ser2net is not installed: install the Debian package ser2net "
                         "(scripts/deps.sh does)";
        return false;
    }
    if (!directory_.isValid()) {
        ADD_FAILURE() << "no temporary directory for ser2net's configuration";
        return false;
    }
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (startOnce(devicePath)) {
            return true;
        }
        stop();
    }
    ADD_FAILURE() << "ser2net did not listen on 127.0.0.1:" << port_ << "\n"
                  << output().toStdString();
    return false;
}

bool Ser2Net::startOnce(const QString& devicePath) {
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        return false;
    }
    // nodelay: ser2net sends a reply without waiting for the acknowledgement
    // of the previous segment.
    const QString accepter = mode_ == Mode::Rfc2217 ? QStringLiteral("telnet(rfc2217),tcp(nodelay)")
                                                    : QStringLiteral("tcp(nodelay)");
    const QString configPath = directory_.filePath(QStringLiteral("ser2net.yaml"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // "local": a pseudo-terminal has no modem lines to wait for. With RFC 2217
    // the line starts at 9600 baud, so that only the client's settings bring
    // it to 115200. Without the character delay ser2net forwards the device's
    // bytes as they come instead of waiting for a pause after each.
    const char* line = mode_ == Mode::Rfc2217 ? "9600n81" : "115200n81";
    QTextStream(&config) << "connection: &dispenser\n"
                         << "  accepter: " << accepter << ",127.0.0.1," << port_ << "\n"
                         << "  connector: serialdev," << devicePath << "," << line << ",local\n"
                         << "  options:\n"
                         << "    chardelay: false\n";
    config.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -n: stay in the foreground; -u: no UUCP lock, which is named after the
    // device and would be shared between tests.
    process_.start(ser2netProgram(),
                   {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), configPath,
                    QStringLiteral("-P"), directory_.filePath(QStringLiteral("ser2net.pid"))});
    if (!process_.waitForStarted(kListenWaitMs)) {
        return false;
    }
    return waitUntilListening();
}

bool Ser2Net::waitUntilListening() {
    const QDeadlineTimer deadline(kListenWaitMs);
    while (!deadline.hasExpired()) {
        if (listensOnLoopback(port_)) {
            return true;
        }
        if (process_.state() != QProcess::Running) {
            return false;
        }
        // Polled: ser2net tells nothing when it begins to listen.
        QThread::msleep(10);
    }
    return false;
}

void Ser2Net::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    output_ += QString::fromLocal8Bit(process_.readAll());
}

PortTarget Ser2Net::target() const {
    PortTarget target;
    target.kind = mode_ == Mode::Rfc2217 ? PortTarget::Kind::Rfc2217 : PortTarget::Kind::Tcp;
    target.host = QStringLiteral("127.0.0.1");
    target.port = port_;
    return target;
}

QString Ser2Net::output() {
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}
