#include "app/DisplayFailure.h"

#include "device/PrintableText.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// The messages held back while the guard lives, each formatted as Qt's own
// handler would have printed it. Only the main thread makes the application
// object, before any other thread exists.
QStringList& heldMessages() {
    static QStringList messages;
    return messages;
}

QtMessageHandler previousHandler = nullptr;

QString variable(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages() << qFormatLogMessage(type, context, message);
        return;
    }
    const QByteArray line = (noDisplayMessage(variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
                                              variable("QT_QPA_PLATFORM")) +
                             QLatin1Char('\n'))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    // Nothing is open yet that an orderly exit would have to close, and Qt's
    // half-made application object must not be destroyed.
    std::_Exit(kNoDisplayExit);
}

QString shown(const QString& name, const QString& value) {
    return QStringLiteral("%1=%2").arg(name, printableText(value.toStdString()));
}

} // namespace

DisplayFailureGuard::DisplayFailureGuard() {
    heldMessages().clear();
    previousHandler = qInstallMessageHandler(holdOrEnd);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    release();
}

void DisplayFailureGuard::release() {
    if (!active_) {
        return;
    }
    active_ = false;
    qInstallMessageHandler(previousHandler);
    for (const QString& message : heldMessages()) {
        const QByteArray line = (message + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
    heldMessages().clear();
}

QString noDisplayMessage(const QString& display, const QString& waylandDisplay,
                         const QString& platform) {
    QStringList tried;
    if (!platform.isEmpty()) {
        tried << shown(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    if (!display.isEmpty()) {
        tried << shown(QStringLiteral("DISPLAY"), display);
    }
    if (!waylandDisplay.isEmpty()) {
        tried << shown(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    }
    const QString reason =
        tried.isEmpty() ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")
                        : tried.join(QLatin1String(", ")) + QStringLiteral(" could not be used");
    return QStringLiteral("nolvane-config: no display found (%1); run it in a desktop session, "
                          "with DISPLAY or WAYLAND_DISPLAY set, or with "
                          "QT_QPA_PLATFORM=offscreen for a test")
        .arg(reason);
}
