#include "uisupport/DeviceWindowFixture.h"
#include "window/PortList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Every byte that connections to the server brought, once they are taken. A
// probe of the port list connects and sends nothing; a connect asks the
// version.
QByteArray bytesReceived(QTcpServer& server) {
    QByteArray bytes;
    while (server.waitForNewConnection(100)) {
        while (QTcpSocket* connection = server.nextPendingConnection()) {
            const std::unique_ptr<QTcpSocket> socket(connection);
            socket->waitForReadyRead(100);
            bytes += socket->readAll();
        }
    }
    return bytes;
}

// The real window with the simulated device at COM9 (ttyUSB0 in the table)
// and a ports file, named by NOLVANE_PORTS, that cannot be used for COM9.
class PortsFileWindowTest : public DeviceWindowFixture {
protected:
    void SetUp() override {
        DeviceWindowFixture::SetUp();
        ASSERT_TRUE(portsDir.isValid());
    }
    void TearDown() override {
        DeviceWindowFixture::TearDown();
        qputenv("NOLVANE_PORTS", previousPortsFile);
    }
    QString writePortsFile(const QByteArray& text) {
        QFile file(portsDir.filePath(QStringLiteral("ports.conf")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return file.fileName();
    }
    QString detailOf(const char* entry) const {
        auto* list = widget<QComboBox>(IDC_PORT_LIST);
        const int index = list->findText(QLatin1String(entry));
        return index < 0 ? QString() : list->itemData(index, Qt::ToolTipRole).toString();
    }
    // Selects COM9 as the operator does; the connect must be refused with
    // the reason and leave the device unheard.
    void expectConnectRefused(const QString& reason) {
        device().clearReceived();
        selectPort("COM9");
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
        const QString tip = widget(IDC_STATUS_TEXT)->toolTip();
        EXPECT_TRUE(tip.contains(reason)) << tip.toStdString();
        EXPECT_TRUE(device().waitForIdle());
        EXPECT_TRUE(device().received().empty());
    }

    QTemporaryDir portsDir;
    const QByteArray previousPortsFile = qgetenv("NOLVANE_PORTS");
};

} // namespace

// A typo in COM9's line must not connect to the device the table gives COM9:
// the entry shows the line's problem, the connect is refused with it, and the
// port list's tool tip has every problem of the file.
TEST_F(PortsFileWindowTest, ABadLineIsListedWithItsProblemAndItsConnectIsRefused) {
    const QString path = writePortsFile("COM9 = tcp://127.0.0.1:40O1\nnonsense\n");
    qputenv("NOLVANE_PORTS", QFile::encodeName(path));
    startDevice();
    const QString badLine =
        QStringLiteral("ports file %1, line 1: the port is not a number from 1 to 65535").arg(path);
    EXPECT_EQ(detailOf("COM9"), badLine);
    const QString listTip = widget(IDC_PORT_LIST)->toolTip();
    EXPECT_TRUE(listTip.startsWith(QLatin1String(text(TXT_PORTS_FILE_PROBLEMS))))
        << listTip.toStdString();
    EXPECT_TRUE(listTip.contains(badLine)) << listTip.toStdString();
    EXPECT_TRUE(listTip.contains(QStringLiteral(", line 2: not of the form")))
        << listTip.toStdString();
    expectConnectRefused(badLine);

    // Mended, the file's problems and the refusal are gone.
    writePortsFile("# no mappings\n");
    refreshPortList(context(), view());
    EXPECT_TRUE(widget(IDC_PORT_LIST)->toolTip().isEmpty());
    selectPort("COM9");
    EXPECT_TRUE(context().serialLink.isOpen()) << textOf(IDC_STATUS_TEXT);
}

// A ports file that is no file neither holds the window before it shows (a
// FIFO without a writer, /dev/zero) nor is taken for no mappings: the window
// opens, lists the present port with the file's problem and refuses its
// connect, since the file might have mapped it elsewhere.
TEST_F(PortsFileWindowTest, APortsFileThatIsNoFileIsShownAndRefusesTheConnect) {
    const QString fifo = portsDir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = portsDir.filePath(QStringLiteral("directory"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "is not a regular file"},
        {QStringLiteral("/dev/zero"), "is not a regular file"},
        {directory, "is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        qputenv("NOLVANE_PORTS", QFile::encodeName(c.path));
        startDevice();
        const QString problem = QStringLiteral("ports file %1: %2").arg(c.path, c.reason);
        EXPECT_TRUE(detailOf("COM9").startsWith(problem)) << detailOf("COM9").toStdString();
        EXPECT_TRUE(widget(IDC_PORT_LIST)->toolTip().contains(problem));
        expectConnectRefused(problem);
    }
}

// The port list shows where each port leads. When the ports file sends a
// listed port elsewhere while the list is open, choosing the entry connects
// to nothing the operator did not see: the list is filled afresh, the
// operator told so, and the next choice goes where the list now shows.
TEST_F(PortsFileWindowTest, AChangedPortsFileRefreshesTheListInsteadOfConnectingElsewhere) {
    QTcpServer shown;
    QTcpServer other;
    ASSERT_TRUE(shown.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const QString shownTarget = QStringLiteral("tcp://127.0.0.1:%1").arg(shown.serverPort());
    const QString otherTarget = QStringLiteral("tcp://127.0.0.1:%1").arg(other.serverPort());
    const struct {
        const char* name;
        const char* entry;
        QByteArray listed;
        QByteArray changed;
        QString detailAfter;
    } cases[] = {
        {"a network port sent to another server", "COM1",
         QStringLiteral("COM1 = %1\n").arg(shownTarget).toUtf8(),
         QStringLiteral("COM1 = %1\n").arg(otherTarget).toUtf8(), otherTarget},
        {"a port of the table mapped to a server", "COM9", "# nothing mapped\n",
         QStringLiteral("COM9 = %1\n").arg(otherTarget).toUtf8(), otherTarget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("NOLVANE_PORTS", QFile::encodeName(writePortsFile(c.listed)));
        startDevice();
        bytesReceived(shown);
        writePortsFile(c.changed);
        messageBoxes.clear();
        device().clearReceived();

        selectPort(c.entry);
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(bytesReceived(shown), QByteArray());
        EXPECT_EQ(bytesReceived(other), QByteArray());
        EXPECT_TRUE(device().waitForIdle());
        EXPECT_TRUE(device().received().empty());
        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        EXPECT_EQ(messageBoxes.boxes()[0].title, text(TXT_ERROR));
        EXPECT_EQ(messageBoxes.boxes()[0].text,
                  QString::fromUtf8(text(TXT_PORT_LIST_CHANGED))
                      .replace(QStringLiteral("{port}"), QLatin1String(c.entry))
                      .toStdString());
        EXPECT_EQ(detailOf(c.entry), c.detailAfter);
        EXPECT_TRUE(enabled(IDC_PORT_LIST));

        // The entry as the list now shows it is where the connect goes.
        messageBoxes.clear();
        selectPort(c.entry);
        EXPECT_TRUE(messageBoxes.boxes().empty());
        EXPECT_TRUE(bytesReceived(other).contains("\r?version\r"));
    }
}

// A change of the file elsewhere leaves a listed port's connect alone.
TEST_F(PortsFileWindowTest, AChangeThatKeepsWhereThePortLeadsConnects) {
    qputenv("NOLVANE_PORTS", QFile::encodeName(writePortsFile("# nothing mapped\n")));
    startDevice();
    writePortsFile("# the lab's pump\nCOM5 = tcp://127.0.0.1:1\n");
    selectPort("COM9");
    EXPECT_TRUE(messageBoxes.boxes().empty());
    EXPECT_TRUE(context().serialLink.isOpen()) << textOf(IDC_STATUS_TEXT);
}
