#include "clisupport/CliProcess.h"
#include "support/ClosingServer.h"

#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment inLanguage(const char* locale) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    return environment;
}

} // namespace

// A server that takes the connection and closes it at once, and a host name
// that does not resolve, fail the command with the same words every time, in
// the user's language, without a word from Qt on the side.
TEST(NetworkPortCliTest, NamesAClosedConnectionAndAnUnresolvedHostName) {
    ClosingServer closing;
    const QString tcp = QStringLiteral("tcp://127.0.0.1:%1").arg(closing.port());
    const QString rfc2217 = QStringLiteral("rfc2217://127.0.0.1:%1").arg(closing.port());
    const QString unknown = QStringLiteral("tcp://nolvane-lab.invalid:4001");
    const struct {
        const char* what;
        QString port;
        const char* locale;
        QString message;
    } cases[] = {
        {"tcp, closed at once", tcp, "C.UTF-8", tcp + ": port not opened: closed by the server"},
        {"rfc2217, closed at once", rfc2217, "C.UTF-8",
         rfc2217 + ": port not opened: closed by the server"},
        {"tcp, closed at once, German", tcp, "de_DE.UTF-8",
         tcp + ": Schnittstelle nicht geöffnet: vom Server beendet"},
        {"unknown host name", unknown, "C.UTF-8",
         unknown + ": port not opened: host name not resolved"},
        {"unknown host name, German", unknown, "de_DE.UTF-8",
         unknown + ": Schnittstelle nicht geöffnet: Hostname nicht aufgelöst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The close races the open; each run must say the same.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QElapsedTimer clock;
            clock.start();
            const CliRun run = runCli({"--port", c.port, "show"}, inLanguage(c.locale));
            std::printf("[ figures  ] %s: ended after %lld ms\n", c.what,
                        static_cast<long long>(clock.elapsed()));
            EXPECT_EQ(run.exitCode, 2) << describe(run);
            EXPECT_EQ(QString::fromUtf8(run.err).trimmed(), c.message) << describe(run);
            EXPECT_FALSE(run.err.contains("QIODevice")) << describe(run);
            EXPECT_TRUE(run.out.isEmpty()) << describe(run);
        }
    }
}
