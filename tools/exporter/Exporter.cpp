#include "exporter/Exporter.h"

#include "device/DocumentRead.h"
#include "device/PrintableText.h"
#include "exporter/MetricsText.h"
#include "exporter/ProbeMetrics.h"
#include "serial/ComPorts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>

struct Exporter::ProbeJob {
    HttpResponder respond;
    QElapsedTimer started;
    QString documentName;
    bool answered = false;
    // What the probe would find if it were answered now (see probePort).
    std::atomic<PortState> stateIfLate{PortState::Busy};
    // Answers at the end of the budget; stopped by the answer, so that an
    // exporter nobody scrapes wakes for nothing.
    QTimer* deadline = nullptr;
};

namespace {

// The share of the scrape timeout a probe leaves for the way back, as
// Prometheus's own multi-target exporters leave.
constexpr double kTimeoutOffsetSeconds = 0.5;
// The longest budget a scrape may ask for.
constexpr double kMaxTimeoutSeconds = 120.0;

HttpResponse plain(int status, const QString& message) {
    return HttpResponse{status, "text/plain; charset=utf-8", message.toUtf8() + '\n', {}};
}

// How long a probe may take: the scrape timeout Prometheus sends, less the
// way back; a header that is no positive number is refused.
std::optional<double> probeBudget(const HttpRequest& request) {
    const std::optional<QByteArray> header = request.header("x-prometheus-scrape-timeout-seconds");
    if (!header) {
        return kDefaultScrapeTimeoutSeconds - kTimeoutOffsetSeconds;
    }
    bool ok = false;
    const double timeout = header->toDouble(&ok);
    if (!ok || !std::isfinite(timeout) || timeout <= 0) {
        return std::nullopt;
    }
    const double bounded = std::min(timeout, kMaxTimeoutSeconds);
    return bounded > 2 * kTimeoutOffsetSeconds ? bounded - kTimeoutOffsetSeconds : bounded / 2;
}

// A document's name is a plain file name in the documents directory, and
// the file it names (through any link) lies there too.
std::optional<QString> documentPath(const QString& directory, const QString& name,
                                    QString& problem) {
    if (directory.isEmpty()) {
        problem = QStringLiteral("no documents directory was given (--documents)");
        return std::nullopt;
    }
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || control) {
        problem = QStringLiteral("document must be a plain file name in the documents directory");
        return std::nullopt;
    }
    const QString base = QFileInfo(directory).canonicalFilePath();
    const QString path = QDir(directory).filePath(name);
    const QString real = QFileInfo(path).canonicalFilePath();
    if (base.isEmpty() || real.isEmpty()) {
        problem = QStringLiteral("document %1: no such file in the documents directory").arg(name);
        return std::nullopt;
    }
    if (!real.startsWith(base + QLatin1Char('/'))) {
        problem = QStringLiteral("document %1 leads out of the documents directory").arg(name);
        return std::nullopt;
    }
    return path;
}

const char kIndexPage[] = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Nolvane exporter</title></head>
<body>
<h1>Nolvane exporter</h1>
<p>Version @VERSION@. Every Nolvane dispenser on this machine's serial ports, for Prometheus.</p>
<ul>
<li><a href="/probe?target=COM9">/probe?target=COM9</a>: probes one port (add <code>&amp;document=NAME</code> to compare with a document)</li>
<li><a href="/sd">/sd</a>: the ports where a Nolvane answers, for <code>http_sd_configs</code></li>
<li><a href="/metrics">/metrics</a>: the exporter's own metrics</li>
</ul>
</body>
</html>
)";

} // namespace

Exporter::Exporter(ExporterOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      server_([this](const HttpRequest& request, HttpResponder respond) {
          handle(request, std::move(respond));
      }) {}

void Exporter::handle(const HttpRequest& request, HttpResponder respond) {
    if (!authorized(request)) {
        HttpResponse response = plain(401, QStringLiteral("Unauthorized"));
        response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"nolvane-exporter\"");
        respond(response);
        return;
    }
    const QByteArray& path = request.path;
    if (path != "/" && path != "/metrics" && path != "/probe" && path != "/sd") {
        respond(plain(404, QStringLiteral("Not found: the endpoints are /probe, /sd, /metrics "
                                          "and /")));
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse response = plain(405, QStringLiteral("Only GET and HEAD are taken"));
        response.headers.emplace_back("Allow", "GET, HEAD");
        respond(response);
        return;
    }
    if (shuttingDown_) {
        respond(plain(503, QStringLiteral("The exporter is ending")));
        return;
    }
    if (path == "/probe") {
        probe(request, std::move(respond));
    } else if (path == "/sd") {
        discover(std::move(respond));
    } else if (path == "/metrics") {
        respond(ownMetrics());
    } else {
        QByteArray page(kIndexPage);
        page.replace("@VERSION@", NOLVANE_VERSION);
        respond(HttpResponse{200, "text/html; charset=utf-8", page, {}});
    }
}

bool Exporter::authorized(const HttpRequest& request) {
    if (options_.web.users.empty()) {
        return true;
    }
    const std::optional<QByteArray> header = request.header("authorization");
    if (!header || !header->startsWith("Basic ")) {
        return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(header->mid(6).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return false;
    }
    const qsizetype colon = decoded.decoded.indexOf(':');
    if (colon < 0) {
        return false;
    }
    const QString user = QString::fromUtf8(decoded.decoded.left(colon));
    const QByteArray password = decoded.decoded.mid(colon + 1);
    const auto hash = options_.web.users.find(user);
    if (hash == options_.web.users.end()) {
        return false;
    }
    const QByteArray seen =
        QCryptographicHash::hash(hash->second + '\0' + password, QCryptographicHash::Sha256);
    if (const auto known = verified_.find(user);
        known != verified_.end() && known->second == seen) {
        return true;
    }
    if (!bcryptMatches(password, hash->second)) {
        return false;
    }
    verified_[user] = seen;
    return true;
}

void Exporter::probe(const HttpRequest& request, HttpResponder respond) {
    const auto items = queryItems(request.query);
    if (!items) {
        respond(plain(400, QStringLiteral("the query is not well-formed")));
        return;
    }
    QStringList targets;
    QStringList documents;
    for (const auto& [key, value] : *items) {
        if (key == QLatin1String("target")) {
            targets << value;
        } else if (key == QLatin1String("document")) {
            documents << value;
        }
    }
    if (targets.size() != 1) {
        respond(plain(400, QStringLiteral("give one target, a port COM1 to COM40")));
        return;
    }
    const std::optional<int32_t> number = comNumberNamed(targets.front());
    if (!number) {
        respond(plain(400, QStringLiteral("target %1 is not a port COM1 to COM40")
                               .arg(printableText(targets.front().toStdString()))));
        return;
    }
    if (documents.size() > 1) {
        respond(plain(400, QStringLiteral("give at most one document")));
        return;
    }
    std::shared_ptr<const ConfigurationDocument> document;
    QString documentName;
    if (!documents.isEmpty()) {
        documentName = documents.front();
        QString problem;
        const std::optional<QString> path = documentPath(options_.documents, documentName, problem);
        if (!path) {
            respond(plain(400, printableText(problem.toStdString())));
            return;
        }
        DocumentRead read = readDocumentFile(*path);
        if (!read.document) {
            respond(plain(400, printableText(QStringLiteral("document %1: %2")
                                                 .arg(documentName, read.reason)
                                                 .toStdString())));
            return;
        }
        document = std::make_shared<const ConfigurationDocument>(std::move(*read.document));
    }
    const std::optional<double> budget = probeBudget(request);
    if (!budget) {
        respond(plain(400, QStringLiteral("X-Prometheus-Scrape-Timeout-Seconds is no positive "
                                          "number")));
        return;
    }
    if (probesRunning_ >= kMaxProbes) {
        respond(plain(503, QStringLiteral("too many probes at once")));
        return;
    }
    auto job = std::make_shared<ProbeJob>();
    job->respond = std::move(respond);
    job->started.start();
    job->documentName = documentName;
    const auto budgetMs = static_cast<int>(*budget * 1000);
    // The probe gives up the wait for its device a little before the answer
    // is due, so that a busy device is told as busy.
    const auto deadline =
        DeviceLocks::Clock::now() + std::chrono::milliseconds(std::max(0, budgetMs - 50));
    ++running_;
    ++probesRunning_;
    QThread* thread = QThread::create([this, job, document, number = *number, deadline] {
        const ProbeResult result =
            probePort(number, document.get(), locks_, deadline, job->stateIfLate);
        QMetaObject::invokeMethod(
            this, [this, job, result] { finishProbe(job, result); }, Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, this, [this, thread] {
        thread->deleteLater();
        --probesRunning_;
        threadEnded();
    });
    thread->start();
    // A probe that has not ended when its budget is spent is answered with
    // what it found so far (a device that did not answer in time, a network
    // port that did not connect); its thread ends on its own bounds.
    job->deadline = new QTimer(this);
    job->deadline->setSingleShot(true);
    connect(job->deadline, &QTimer::timeout, this, [this, job] {
        ProbeResult late;
        late.state = job->stateIfLate;
        finishProbe(job, late);
    });
    job->deadline->start(budgetMs);
}

void Exporter::finishProbe(const std::shared_ptr<ProbeJob>& job, const ProbeResult& result) {
    if (job->answered) {
        return;
    }
    job->answered = true;
    if (job->deadline != nullptr) {
        job->deadline->stop();
        job->deadline->deleteLater();
        job->deadline = nullptr;
    }
    const double seconds = static_cast<double>(job->started.nsecsElapsed()) / 1e9;
    probesByState_[static_cast<size_t>(result.state)] += 1;
    probeSeconds_ += seconds;
    job->respond(HttpResponse{
        200, kMetricsContentType, probeMetrics(result, seconds, job->documentName), {}});
    job->respond = nullptr;
}

void Exporter::discover(HttpResponder respond) {
    surveyWaiting_.push_back(std::move(respond));
    if (surveyWaiting_.size() > 1) {
        // The survey that runs answers this request too.
        return;
    }
    ++running_;
    QThread* thread = QThread::create([this] {
        const std::vector<PortSurvey> entries = surveyPorts(nullptr, true);
        QMetaObject::invokeMethod(
            this, [this, entries] { finishSurvey(entries); }, Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, this, [this, thread] {
        thread->deleteLater();
        threadEnded();
    });
    thread->start();
}

void Exporter::finishSurvey(const std::vector<PortSurvey>& entries) {
    for (const PortSurvey& entry : entries) {
        if (entry.answer != PortSurvey::Answer::Nolvane) {
            continue;
        }
        const QString port = QStringLiteral("COM%1").arg(entry.port.number);
        const device::Configuration& configuration = entry.configuration;
        QJsonObject labels{
            {QStringLiteral("port"), port},
            {QStringLiteral("firmware"), firmwareLabel(entry.identification.versionLine)},
        };
        // The type and drop mode only where the reading gave them.
        if (configuration.answered.operatingMode) {
            labels.insert(QStringLiteral("device_type"),
                          deviceTypeLabel(configuration.settings.operatingMode));
        }
        if (configuration.answered.dropMode) {
            labels.insert(QStringLiteral("drop_mode"),
                          dropModeLabel(configuration.settings.dropMode));
        }
        lastSeen_[entry.port.number] = QJsonObject{{QStringLiteral("targets"), QJsonArray{port}},
                                                   {QStringLiteral("labels"), labels}};
    }
    // Every port where a Nolvane answered since the exporter started stays
    // listed, with the labels of its last answer: a device unplugged, gone
    // silent or held by another program is still probed, and its state can
    // alert, instead of dropping out of Prometheus unseen.
    QJsonArray groups;
    for (const auto& entry : lastSeen_) {
        groups.append(entry.second);
    }
    const QByteArray body = QJsonDocument(groups).toJson(QJsonDocument::Compact) + '\n';
    const std::vector<HttpResponder> waiting = std::move(surveyWaiting_);
    surveyWaiting_.clear();
    for (const HttpResponder& respond : waiting) {
        respond(HttpResponse{200, "application/json", body, {}});
    }
}

HttpResponse Exporter::ownMetrics() const {
    MetricsText out;
    out.family("nolvane_exporter_build_info", "The exporter's version.", "gauge");
    out.sample("nolvane_exporter_build_info", {{"version", QStringLiteral(NOLVANE_VERSION)}}, 1);
    out.family("nolvane_exporter_probes_total", "Probes answered, by the port state they found.",
               "counter");
    for (const PortState state : kPortStates) {
        out.sample("nolvane_exporter_probes_total",
                   {{"outcome", QString::fromLatin1(portStateName(state))}},
                   probesByState_[static_cast<size_t>(state)]);
    }
    double count = 0;
    for (const double probes : probesByState_) {
        count += probes;
    }
    out.family("nolvane_exporter_probe_duration_seconds", "How long the probes took.", "summary");
    out.sample("nolvane_exporter_probe_duration_seconds_sum", probeSeconds_);
    out.sample("nolvane_exporter_probe_duration_seconds_count", count);
    out.family("nolvane_exporter_probes_running", "Probes running now.", "gauge");
    out.sample("nolvane_exporter_probes_running", probesRunning_);
    return HttpResponse{200, kMetricsContentType, out.text(), {}};
}

void Exporter::threadEnded() {
    --running_;
    if (shuttingDown_ && running_ == 0 && shutDownDone_) {
        const std::function<void()> done = std::move(shutDownDone_);
        shutDownDone_ = nullptr;
        done();
    }
}

void Exporter::shutDown(std::function<void()> done) {
    shuttingDown_ = true;
    server_.close();
    if (running_ == 0) {
        done();
        return;
    }
    shutDownDone_ = std::move(done);
}
