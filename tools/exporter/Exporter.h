#pragma once

#include "device/PortSurvey.h"
#include "exporter/DeviceLocks.h"
#include "exporter/HttpServer.h"
#include "exporter/PortState.h"
#include "exporter/Probe.h"
#include "exporter/WebConfig.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

// The probe's budget when Prometheus sends no scrape timeout: its own
// default scrape timeout.
inline constexpr double kDefaultScrapeTimeoutSeconds = 10.0;
// At most this many probes run at once; one more is refused with 503.
inline constexpr int kMaxProbes = 64;

struct ExporterOptions {
    // The directory of the documents a probe may compare with; empty for
    // none.
    QString documents;
    WebConfig web;
};

// The exporter's endpoints on one HTTP server: /probe, /sd, /metrics and /.
// Probes and surveys run on threads of their own; the server's thread only
// reads requests and writes answers.
class Exporter : public QObject {
    Q_OBJECT
public:
    explicit Exporter(ExporterOptions options, QObject* parent = nullptr);

    HttpServer& server() { return server_; }
    const ExporterOptions& options() const { return options_; }
    // Stops taking requests, lets the probes and the survey in flight end
    // (each closes its port), then calls done.
    void shutDown(std::function<void()> done);

private:
    struct ProbeJob;

    void handle(const HttpRequest& request, HttpResponder respond);
    bool authorized(const HttpRequest& request);
    void probe(const HttpRequest& request, HttpResponder respond);
    void discover(HttpResponder respond);
    HttpResponse ownMetrics() const;
    void finishProbe(const std::shared_ptr<ProbeJob>& job, const ProbeResult& result);
    void finishSurvey(const std::vector<PortSurvey>& entries);
    void threadEnded();

    ExporterOptions options_;
    HttpServer server_;
    DeviceLocks locks_;
    int running_ = 0;
    int probesRunning_ = 0;
    std::function<void()> shutDownDone_;
    bool shuttingDown_ = false;
    // Probes by state, and the sum of their durations.
    std::array<double, kPortStateCount> probesByState_{};
    double probeSeconds_ = 0;
    // Who waits for the survey that runs.
    std::vector<HttpResponder> surveyWaiting_;
    // The last /sd entry of each port where a Nolvane answered, by COM
    // number, kept while the exporter runs (see finishSurvey).
    std::map<int32_t, QJsonObject> lastSeen_;
    // Credentials that matched their hash, so that each scrape does not pay
    // for bcrypt again: the user and a hash of the password.
    std::map<QString, QByteArray> verified_;
};
