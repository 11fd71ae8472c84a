#include "exporter/WebConfig.h"

#include "serial/BoundedFile.h"

#include <QDir>
#include <QFileInfo>

#include <crypt.h>
#include <yaml.h>

#include <cstring>
#include <memory>

namespace {

struct Document {
    yaml_document_t document;
    bool loaded = false;
    ~Document() {
        if (loaded) {
            yaml_document_delete(&document);
        }
    }
};

QString scalar(yaml_node_t* node) {
    return QString::fromUtf8(reinterpret_cast<const char*>(node->data.scalar.value),
                             static_cast<qsizetype>(node->data.scalar.length));
}

// Walks a mapping's pairs, giving each key's text and value node; a key that
// is not a scalar or comes twice is an error.
template <typename Each>
QString eachPair(yaml_document_t* document, yaml_node_t* mapping, const QString& where, Each each) {
    if (mapping == nullptr || mapping->type != YAML_MAPPING_NODE) {
        return where + QStringLiteral(" is not a mapping");
    }
    QStringList seen;
    for (yaml_node_pair_t* pair = mapping->data.mapping.pairs.start;
         pair < mapping->data.mapping.pairs.top; ++pair) {
        yaml_node_t* key = yaml_document_get_node(document, pair->key);
        yaml_node_t* value = yaml_document_get_node(document, pair->value);
        if (key == nullptr || key->type != YAML_SCALAR_NODE || value == nullptr) {
            return where + QStringLiteral(" has a key that is not a name");
        }
        const QString name = scalar(key);
        if (seen.contains(name)) {
            return where + QStringLiteral(": ") + name + QStringLiteral(" is given twice");
        }
        seen << name;
        if (QString problem = each(name, value); !problem.isEmpty()) {
            return problem;
        }
    }
    return QString();
}

std::variant<QByteArray, QString> readFile(const QString& path, const QString& what) {
    const FileRead read = readBoundedFile(path);
    if (!read.ok()) {
        return what + QStringLiteral(" ") + path + QStringLiteral(": ") +
               describeFileReadError(read);
    }
    return read.bytes;
}

bool isBcryptHash(const QByteArray& hash) {
    return hash.size() == 60 &&
           (hash.startsWith("$2a$") || hash.startsWith("$2b$") || hash.startsWith("$2y$"));
}

} // namespace

bool bcryptMatches(const QByteArray& password, const QByteArray& hash) {
    if (!isBcryptHash(hash) || password.contains('\0')) {
        return false;
    }
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* result = crypt_rn(password.constData(), hash.constData(), data.get(),
                                  static_cast<int>(sizeof(crypt_data)));
    if (result == nullptr || std::strlen(result) != static_cast<size_t>(hash.size())) {
        return false;
    }
    // Compared in full whatever differs first, so that the time taken tells
    // nothing about the hash.
    unsigned char differs = 0;
    for (qsizetype i = 0; i < hash.size(); ++i) {
        differs |= static_cast<unsigned char>(result[i] ^ hash[i]);
    }
    return differs == 0;
}

std::variant<WebConfig, QString> loadWebConfig(const QString& path) {
    const QString prefix = QStringLiteral("web config ") + path + QStringLiteral(": ");
    const auto file = readFile(path, QStringLiteral("web config"));
    if (const auto* problem = std::get_if<QString>(&file)) {
        return *problem;
    }
    const QByteArray& text = std::get<QByteArray>(file);
    yaml_parser_t parser;
    if (yaml_parser_initialize(&parser) == 0) {
        return prefix + QStringLiteral("the YAML reader could not start");
    }
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.constData()),
                                 static_cast<size_t>(text.size()));
    Document document;
    const bool loaded = yaml_parser_load(&parser, &document.document) != 0;
    document.loaded = loaded;
    const QString parseProblem =
        loaded
            ? QString()
            : QStringLiteral("%1 (line %2, column %3)")
                  .arg(QString::fromUtf8(parser.problem != nullptr ? parser.problem : "not YAML"))
                  .arg(parser.problem_mark.line + 1)
                  .arg(parser.problem_mark.column + 1);
    yaml_parser_delete(&parser);
    if (!loaded) {
        return prefix + parseProblem;
    }
    WebConfig config;
    yaml_node_t* root = yaml_document_get_root_node(&document.document);
    // An empty file is an empty configuration, as in the toolkit.
    if (root == nullptr) {
        return config;
    }
    const QDir base = QFileInfo(path).absoluteDir();
    QString certFile;
    QString keyFile;
    const QString problem = eachPair(
        &document.document, root, QStringLiteral("the file"),
        [&](const QString& name, yaml_node_t* value) -> QString {
            if (name == QLatin1String("tls_server_config")) {
                return eachPair(&document.document, value, name,
                                [&](const QString& tlsName, yaml_node_t* tlsValue) -> QString {
                                    if (tlsValue->type != YAML_SCALAR_NODE) {
                                        return name + QLatin1Char('.') + tlsName +
                                               QStringLiteral(" is not a text");
                                    }
                                    if (tlsName == QLatin1String("cert_file")) {
                                        certFile = scalar(tlsValue);
                                    } else if (tlsName == QLatin1String("key_file")) {
                                        keyFile = scalar(tlsValue);
                                    } else {
                                        return name + QLatin1Char('.') + tlsName +
                                               QStringLiteral(" is not supported here");
                                    }
                                    return QString();
                                });
            }
            if (name == QLatin1String("basic_auth_users")) {
                if (value->type == YAML_SCALAR_NODE && scalar(value).isEmpty()) {
                    return QString();
                }
                return eachPair(&document.document, value, name,
                                [&](const QString& user, yaml_node_t* hash) -> QString {
                                    const QByteArray bytes = hash->type == YAML_SCALAR_NODE
                                                                 ? scalar(hash).toUtf8()
                                                                 : QByteArray();
                                    if (!isBcryptHash(bytes)) {
                                        return name + QLatin1Char('.') + user +
                                               QStringLiteral(" is not a bcrypt hash");
                                    }
                                    config.users[user] = bytes;
                                    return QString();
                                });
            }
            return name + QStringLiteral(" is not supported here");
        });
    if (!problem.isEmpty()) {
        return prefix + problem;
    }
    if (certFile.isEmpty() != keyFile.isEmpty()) {
        return prefix + QStringLiteral("tls_server_config needs both cert_file and key_file");
    }
    if (certFile.isEmpty()) {
        return config;
    }
    const auto cert = readFile(base.absoluteFilePath(certFile), QStringLiteral("certificate"));
    if (const auto* certProblem = std::get_if<QString>(&cert)) {
        return prefix + *certProblem;
    }
    config.certificates = QSslCertificate::fromData(std::get<QByteArray>(cert), QSsl::Pem);
    if (config.certificates.isEmpty()) {
        return prefix + QStringLiteral("cert_file holds no PEM certificate");
    }
    const auto key = readFile(base.absoluteFilePath(keyFile), QStringLiteral("key"));
    if (const auto* keyProblem = std::get_if<QString>(&key)) {
        return prefix + *keyProblem;
    }
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        config.key = QSslKey(std::get<QByteArray>(key), algorithm, QSsl::Pem);
        if (!config.key.isNull()) {
            break;
        }
    }
    if (config.key.isNull()) {
        return prefix + QStringLiteral("key_file holds no PEM private key");
    }
    config.tls = true;
    return config;
}
