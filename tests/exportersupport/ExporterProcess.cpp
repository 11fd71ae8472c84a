#include "exportersupport/ExporterProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cmath>
#include <gtest/gtest.h>

QString exporterPath() {
    return QStringLiteral(NOLVANE_EXPORTER_PATH);
}

ExporterProcess::ExporterProcess(const QStringList& arguments,
                                 const QProcessEnvironment& environment,
                                 const std::function<void()>& inChild)
    : process_(std::make_unique<QProcess>()) {
    process_->setProcessEnvironment(environment);
    if (inChild) {
        process_->setChildProcessModifier(inChild);
    }
    QStringList all{QStringLiteral("--web.listen-address=127.0.0.1:0")};
    all << arguments;
    process_->start(exporterPath(), all);
    if (!process_->waitForStarted(10000)) {
        ADD_FAILURE() << "nolvane-exporter did not start";
        return;
    }
    static const QRegularExpression listening(QStringLiteral("listening on \\S+ port (\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && process_->state() == QProcess::Running) {
        process_->waitForReadyRead(100);
        errors_ += process_->readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(errors_));
        if (match.hasMatch()) {
            port_ = static_cast<quint16>(match.captured(1).toUInt());
            return;
        }
    }
    errors_ += process_->readAllStandardError();
}

ExporterProcess::~ExporterProcess() {
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(15000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
}

QByteArray ExporterProcess::errors() {
    errors_ += process_->readAllStandardError();
    return errors_;
}

HttpAnswer ExporterProcess::get(const QByteArray& target, const QByteArray& extraHeaders) const {
    return raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
}

HttpAnswer ExporterProcess::raw(const QByteArray& request, int waitMs) const {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        bytes += socket.readAll();
    }
    bytes += socket.readAll();
    return parseAnswer(bytes);
}

HttpAnswer parseAnswer(const QByteArray& bytes) {
    HttpAnswer answer;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.")) {
        return answer;
    }
    answer.status = status[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            answer.headers[lines[i].left(colon).trimmed().toLower()] =
                lines[i].mid(colon + 1).trimmed();
        }
    }
    answer.body = bytes.mid(end + 4);
    return answer;
}

double sampleOf(const QByteArray& exposition, const QByteArray& series) {
    for (const QByteArray& line : exposition.split('\n')) {
        if (line.startsWith(series + ' ')) {
            return line.mid(series.size() + 1).toDouble();
        }
    }
    return std::nan("");
}

QString promtoolComplaint(const QByteArray& exposition) {
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted(10000)) {
        return QStringLiteral("promtool did not start");
    }
    promtool.write(exposition);
    promtool.closeWriteChannel();
    promtool.waitForFinished(30000);
    const QString output =
        QString::fromUtf8(promtool.readAllStandardOutput() + promtool.readAllStandardError());
    if (promtool.exitStatus() != QProcess::NormalExit || promtool.exitCode() != 0 ||
        !output.trimmed().isEmpty()) {
        return output.isEmpty() ? QStringLiteral("promtool failed") : output;
    }
    return QString();
}
