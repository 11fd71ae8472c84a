#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

// The real nolvane-exporter, started as a child process on a free loopback
// port against simulators in the test's process (found through the inherited
// NOLVANE_DEVICE_DIR), and a plain HTTP client of it.

struct HttpAnswer {
    // 0 when no answer came.
    int status = 0;
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;
};

class ExporterProcess {
public:
    // inChild runs in the child before the exporter starts (to drop root's
    // rights, say).
    explicit ExporterProcess(
        const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const std::function<void()>& inChild = {});
    ~ExporterProcess();

    bool isReady() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QProcess& process() { return *process_; }
    // What it wrote on standard error so far.
    QByteArray errors();

    // GET path (with its query) and the extra header lines given.
    HttpAnswer get(const QByteArray& target, const QByteArray& extraHeaders = {}) const;
    // Sends these bytes as they are and reads the answer until the exporter
    // closes the connection or waitMs pass.
    HttpAnswer raw(const QByteArray& request, int waitMs = 15000) const;

private:
    std::unique_ptr<QProcess> process_;
    QByteArray errors_;
    quint16 port_ = 0;
};

QString exporterPath();

// Reads an answer from its bytes.
HttpAnswer parseAnswer(const QByteArray& bytes);
// A sample's value from an exposition, "name{labels}" written as the
// exporter writes it; NaN when the sample is absent.
double sampleOf(const QByteArray& exposition, const QByteArray& series);
// Whether `promtool check metrics` accepts the exposition without a
// complaint; its output otherwise.
QString promtoolComplaint(const QByteArray& exposition);
