#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <map>
#include <variant>

// The web configuration file of Prometheus's exporters (the exporter
// toolkit's format, YAML): a TLS certificate and key, and users allowed in
// with HTTP basic authentication by their bcrypt hashes. Paths are taken
// from the file's own directory. What this exporter does not support of the
// format is refused, named, rather than left out silently.
struct WebConfig {
    bool tls = false;
    QList<QSslCertificate> certificates;
    QSslKey key;
    // User name to bcrypt hash ("$2y$10$...").
    std::map<QString, QByteArray> users;
};

// The configuration, or why it cannot be used: "web config FILE: ...".
std::variant<WebConfig, QString> loadWebConfig(const QString& path);

// Whether password is the one of the bcrypt hash.
bool bcryptMatches(const QByteArray& password, const QByteArray& hash);
